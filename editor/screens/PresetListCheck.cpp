#include "editor/screens/PresetListCheck.h"

#include "dsp/common/RegularFile.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#if ! JUCE_WINDOWS
#include <sys/stat.h>
#endif

PresetListCheck::PresetListCheck (std::function<bool (const juce::File&)> check)
    : readsAsPreset (std::move (check))
{
}

juce::Array<juce::File> PresetListCheck::list (const juce::File& folder)
{
    auto& known = verdictsByFolder[folder.getFullPathName()];
    std::vector<juce::File> files;
    std::vector<Verdict> verdicts;
    std::vector<size_t> toRead; // the files not known as they are now

    // One look at each file's state; only files that are new or changed are read.
    std::error_code error;
    for (std::filesystem::directory_iterator it (std::filesystem::u8path (folder.getFullPathName().toStdString()), error), end;
         ! error && it != end; it.increment (error))
    {
        const juce::File file (juce::String::fromUTF8 (it->path().u8string().c_str()));
        Verdict verdict;
        if (! file.getFileName().endsWithIgnoreCase (".xml") || ! readState (file, verdict.state))
            continue;

        const auto before = known.find (file.getFileName());
        if (before != known.end() && before->second.state == verdict.state)
            verdict.readsAsPreset = before->second.readsAsPreset;
        else
            toRead.push_back (files.size());

        files.push_back (file);
        verdicts.push_back (verdict);
    }

    // One thread: the readers share JUCE's string pool and the allocator, and more threads only wait for them.
    for (const auto index : toRead)
        verdicts[index].readsAsPreset = readsAsPreset (files[index]);

    // Only what the folder holds now is kept: a deleted preset's verdict goes with it.
    known.clear();
    known.reserve (files.size());
    juce::Array<juce::File> presets;
    for (size_t i = 0; i < files.size(); ++i)
    {
        known[files[i].getFileName()] = verdicts[i];
        if (verdicts[i].readsAsPreset)
            presets.add (files[i]);
    }

    std::sort (presets.begin(), presets.end(),
               [] (const juce::File& a, const juce::File& b)
               { return a.getFullPathName().compareIgnoreCase (b.getFullPathName()) < 0; });
    return presets;
}

bool PresetListCheck::readState (const juce::File& file, FileState& state)
{
#if JUCE_WINDOWS
    if (! isRegularFile (file))
        return false;
    state = { file.getFileIdentifier(), file.getSize(), file.getLastModificationTime().toMilliseconds(), 0 };
    return true;
#else
    struct stat info;
    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode))
        return false;
    state = { (juce::uint64) info.st_ino, (juce::int64) info.st_size,
              (juce::int64) info.st_mtim.tv_sec * 1000000000 + info.st_mtim.tv_nsec,
              (juce::int64) info.st_ctim.tv_sec * 1000000000 + info.st_ctim.tv_nsec };
    return true;
#endif
}
