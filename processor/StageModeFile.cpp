// Loading, completing and saving the stage-mode file, and the OSC and MIDI lookups built from it.
#include "processor/ZkPluginAudioProcessor.h"

#include "BinaryData.h"
#include "dsp/common/RegularFile.h"
#include "processor/BoundedText.h"
#include "processor/Log.h"
#include "processor/OscMessageFilter.h"
#include "processor/SafeFileWriter.h"

#include <cstdio>

namespace
{
const char* const oscAddressRoot = "/TORVA";
const char* const completionDoneLine = "--- UPDATE STAGE MODE JSON FILE DONE ---\n";
const char* const unreadableFileName = "StageMode.unreadable.json";

// The default file is under 30 kB; anything this large is not a stage-mode file.
constexpr juce::int64 maxStageModeFileBytes = 8 * 1024 * 1024;

juce::DynamicObject* objectIn (const juce::var& data, const char* member)
{
    return data.getProperty (member, {}).getDynamicObject();
}

// The loader, the completion steps and the scene operations all rely on these three objects.
bool isUsableStageModeData (const juce::var& data)
{
    return data.getDynamicObject() != nullptr && objectIn (data, "MIDI") != nullptr && objectIn (data, "OSC") != nullptr
           && objectIn (data, "scenes") != nullptr;
}

// Empty when the text was read into result; otherwise why not, for the log.
juce::String parseStageModeText (const juce::String& text, juce::var& result)
{
    juce::var parsed;
    if (auto problem = boundedtext::parseJson (text, parsed); problem.isNotEmpty())
        return problem;
    if (! isUsableStageModeData (parsed))
        return "no \"MIDI\", \"OSC\" and \"scenes\" objects";

    result = parsed;
    return {};
}

juce::String readStageModeFile (const juce::File& file, juce::var& result)
{
    if (! isRegularFile (file))
        return "not a regular file";
    if (file.getSize() > maxStageModeFileBytes)
        return "larger than " + juce::String (maxStageModeFileBytes / (1024 * 1024)) + " MB";

    juce::FileInputStream in (file);
    if (! in.openedOk())
        return "cannot be opened";
    juce::MemoryBlock bytes;
    in.readIntoMemoryBlock (bytes, (ssize_t) maxStageModeFileBytes + 1);
    if ((juce::int64) bytes.getSize() > maxStageModeFileBytes)
        return "larger than " + juce::String (maxStageModeFileBytes / (1024 * 1024)) + " MB";

    // UTF-16 (as an editor may save it) is decoded pair by pair: JUCE would take a character beyond U+FFFF
    // apart into two halves that the UTF-8 check refuses. Anything else is read as JUCE reads a file's text.
    if (! boundedtext::startsWithUtf16ByteOrderMark (bytes.getData(), bytes.getSize()))
        return parseStageModeText (juce::String::createStringFromData (bytes.getData(), (int) bytes.getSize()), result);

    juce::MemoryBlock utf8;
    if (auto problem = boundedtext::decodeUtf16 (bytes.getData(), bytes.getSize(), utf8); problem.isNotEmpty())
        return problem;
    return parseStageModeText (juce::String::fromUTF8 (static_cast<const char*> (utf8.getData()), (int) utf8.getSize()),
                               result);
}

juce::var builtInStageModeData()
{
    juce::var data;
    const auto problem = parseStageModeText (juce::String::fromUTF8 (BinaryData::StageMode_json,
                                                                     BinaryData::StageMode_jsonSize),
                                             data);
    jassert (problem.isEmpty());
    juce::ignoreUnused (problem);
    return data;
}

bool writeBuiltInStageModeFile (const juce::File& file)
{
    return writeFileSafely (file, BinaryData::StageMode_json, (size_t) BinaryData::StageMode_jsonSize).wasOk();
}

//==============================================================================
// The file's own layout: UTF-8 without escaping non-ASCII text, two spaces per level, CRLF line ends,
// no line end after the last brace. (JUCE's JSON writer escapes non-ASCII characters.) Data nested deeper
// than the reader accepts is refused rather than written, so the writer's recursion stays shallow. Only
// what the reader takes is written: text a juce::String holds but UTF-8 cannot (surrogates, as an older
// build read an escaped emoji) is written as the character it stands for, or U+FFFD.
class StageModeWriter
{
public:
    // False, with nothing written, when the data is nested too deep.
    bool write (const juce::var& data)
    {
        writeValue (data, 0);
        return ! tooDeep;
    }

    juce::MemoryOutputStream out;

private:
    void writeString (const juce::String& text)
    {
        out << '"';
        for (auto p = text.getCharPointer(); ! p.isEmpty();)
        {
            const auto c = p.getAndAdvance();
            switch (c)
            {
                case '"':
                    out << "\\\"";
                    break;
                case '\\':
                    out << "\\\\";
                    break;
                case '\b':
                    out << "\\b";
                    break;
                case '\f':
                    out << "\\f";
                    break;
                case '\n':
                    out << "\\n";
                    break;
                case '\r':
                    out << "\\r";
                    break;
                case '\t':
                    out << "\\t";
                    break;
                default:
                    if (c < 0x20)
                        out << "\\u" << juce::String::toHexString ((int) c).paddedLeft ('0', 4);
                    else
                        out.appendUTF8Char (writableCharacter (c, p));
                    break;
            }
        }
        out << '"';
    }

    // A surrogate pair as the character it encodes (taking the low half from `next`); a lone surrogate or a
    // code beyond U+10FFFF as U+FFFD.
    static juce::juce_wchar writableCharacter (juce::juce_wchar c, juce::String::CharPointerType& next)
    {
        const auto isSurrogate = [] (juce::juce_wchar code, juce::juce_wchar first)
        { return code >= first && code <= first + 0x3ff; };

        if (isSurrogate (c, 0xd800) && isSurrogate (*next, 0xdc00))
            return 0x10000 + ((c - 0xd800) << 10) + (next.getAndAdvance() - 0xdc00);
        if (isSurrogate (c, 0xd800) || isSurrogate (c, 0xdc00) || c > 0x10ffff)
            return 0xfffd;
        return c;
    }

    void writeLineEndAndIndent (int level)
    {
        out << "\r\n";
        out.writeRepeatedByte (' ', (size_t) level * 2);
    }

    // An object or array one level below `level`: its items on their own lines, each written by
    // writeItem (index). Refused (nothing more is written) past the reader's bound.
    template <typename WriteItem>
    void writeContainer (const char* brackets, int numItems, int level, WriteItem&& writeItem)
    {
        tooDeep = tooDeep || level + 1 > boundedtext::maxNestingDepth;
        if (tooDeep)
            return;
        if (numItems == 0)
        {
            out << brackets;
            return;
        }

        out << brackets[0];
        for (int i = 0; i < numItems && ! tooDeep; ++i)
        {
            writeLineEndAndIndent (level + 1);
            writeItem (i);
            if (i < numItems - 1)
                out << ',';
        }
        writeLineEndAndIndent (level);
        out << brackets[1];
    }

    void writeObject (juce::DynamicObject& object, int level)
    {
        const auto& members = object.getProperties();
        writeContainer ("{}", members.size(), level,
                        [&] (int i)
                        {
            writeString (members.getName (i).toString());
            out << ": ";
            writeValue (members.getValueAt (i), level + 1);
        });
    }

    void writeArray (const juce::Array<juce::var>& items, int level)
    {
        writeContainer ("[]", items.size(), level, [&] (int i) { writeValue (items.getReference (i), level + 1); });
    }

    void writeValue (const juce::var& value, int level)
    {
        if (value.isString())
            writeString (value.toString());
        else if (auto* object = value.getDynamicObject())
            writeObject (*object, level);
        else if (auto* items = value.getArray())
            writeArray (*items, level);
        else if (value.isVoid() || value.isUndefined() || value.isMethod() || value.isBinaryData() || value.isObject())
            out << "null";
        else
            out << juce::JSON::toString (value, true); // numbers and booleans
    }

    bool tooDeep = false;
};

// Empty when the file now holds the data; otherwise why not, for the caller's one log line.
juce::String writeStageModeFile (const juce::var& data, const juce::File& file)
{
    StageModeWriter writer;
    if (! writer.write (data))
        return "the data is nested deeper than " + juce::String (boundedtext::maxNestingDepth) + " levels";
    // The file on disk is only ever replaced by one the next start reads.
    if (const auto problem = boundedtext::problemWithJson (writer.out.toUTF8()); problem.isNotEmpty())
        return "the text would not read back (" + problem + ")";
    return writeFileSafely (file, writer.out.getData(), writer.out.getDataSize()).getErrorMessage();
}

//==============================================================================
struct ActionDefault
{
    const char* id;
    const char* osc;
    const char* midi;
};

// Files from older versions lack the newer actions; `marker` in "MIDI" tells whether a step is needed.
bool completeStageModeData (juce::var& data, const char* marker, std::initializer_list<ActionDefault> actions)
{
    auto* midi = objectIn (data, "MIDI");
    auto* osc = objectIn (data, "OSC");
    if (midi == nullptr || osc == nullptr || midi->hasProperty (marker))
        return false;

    for (const auto& a : actions)
        osc->setProperty (a.id, a.osc);
    for (const auto& a : actions)
        midi->setProperty (a.id, a.midi);
    return true;
}

bool hasNewestActions (const juce::var& data)
{
    auto* midi = objectIn (data, "MIDI");
    return midi != nullptr && midi->hasProperty ("chorus") && midi->hasProperty ("dyn_control");
}
} // namespace

//==============================================================================
void ZkPluginAudioProcessor::loadStageModeJson()
{
    juce::var data;
    if (! stageModeFile.exists())
    {
        // The installer writes this file; should it be missing all the same, start from the built-in one.
        data = builtInStageModeData();
        writeBuiltInStageModeFile (stageModeFile);
    }
    else if (const auto problem = readStageModeFile (stageModeFile, data); problem.isNotEmpty())
    {
        // An unreadable file is the user's work: keep it under a clear name instead of writing over it.
        data = builtInStageModeData();
        const auto keptAs = stageModeFile.getSiblingFile (unreadableFileName).getNonexistentSibling (true);
        if (stageModeFile.existsAsFile() && stageModeFile.moveFileTo (keptAs))
        {
            writeBuiltInStageModeFile (stageModeFile);
            logToConsole (1, "%s is not a valid stage-mode file (%s): kept it as %s and started from the built-in one",
                          stageModeFile.getFullPathName().toRawUTF8(), problem.toRawUTF8(),
                          keptAs.getFileName().toRawUTF8());
        }
        else
        {
            logToConsole (1,
                          "%s is not a valid stage-mode file (%s) and cannot be moved aside: using the built-in "
                          "stage mode without saving",
                          stageModeFile.getFullPathName().toRawUTF8(), problem.toRawUTF8());
        }
    }

    stageModeData = data;

    // Each completion step is saved and announced once; the lookups below use the completed data in
    // memory, so a save that fails (read-only file, full disk) costs only the announcement.
    bool completed = false;
    bool saveFailed = false;
    const auto saveCompletion = [&]
    {
        completed = true;
        if (writeStageModeFile (stageModeData, stageModeFile).isEmpty())
        {
            std::fputs (completionDoneLine, stdout);
            std::fflush (stdout);
        }
        else
        {
            saveFailed = true;
        }
    };

    if (completeStageModeData (stageModeData, "chorus",
                               { { "chorus", "/chorus", "PC 17" }, { "phaser", "/phaser", "PC 18" } }))
        saveCompletion();

    if (completeStageModeData (stageModeData, "dyn_control",
                               { { "dyn_control", "/dyn_control", "PC 19" },
                                 { "tap_tempo", "/tap_tempo", "CC ON 64" } }))
        saveCompletion();

    if (saveFailed)
        logToConsole (1, "Could not save the completed stage-mode file %s: the new actions work until the program ends",
                      stageModeFile.getFullPathName().toRawUTF8());

    // One reload, so memory matches what was written; never more, whatever the file then holds.
    if (completed && ! saveFailed)
    {
        juce::var reloaded;
        if (readStageModeFile (stageModeFile, reloaded).isEmpty() && hasNewestActions (reloaded))
            stageModeData = reloaded;
    }

    // Rebuild the lookups. The receiver stays disconnected while its listener table changes, because its
    // thread reads that table.
    disconnect();
    oscSocket.reset();

    juce::OSCReceiver::addListener (this); // once: the list ignores a second registration
    oscActionAddresses.clear();
    stageOscAddresses.clear();
    stageOscMessages.clear();

    const auto osc = stageModeData.getProperty ("OSC", {});

    for (int i = 0; i < stageActionIds.size(); ++i)
    {
        const auto& id = stageActionIds[i];
        const auto address = oscAddressRoot + osc.getProperty (id, {}).toString();
        stageOscAddresses.add (address);
        stageOscMessages.add (address + " 1");

        try
        {
            (void) juce::OSCAddress (address);
            oscActionAddresses.add (address);
        }
        catch (const juce::OSCFormatError&)
        {
            oscActionAddresses.add ({});
            logToConsole (1, "Stage-mode OSC address \"%s\" of %s is not a valid OSC address: skipped",
                          address.toRawUTF8(), id.toRawUTF8());
        }
    }
    stageMidiMap.setFromTexts (stageActionIds, stageModeData.getProperty ("MIDI", {}));

    // Listeners first, then the socket: no message can arrive before its address is known.
    auto socket = std::make_unique<juce::DatagramSocket> (false);
    socket->setEnablePortReuse (false);
    if (socket->bindToPort (ZkPluginAudioProcessor::stageOscPort))
    {
        if (! passOnlyOscMessages (*socket))
            logToConsole (1, "OSC port %d takes every datagram: the filter for OSC messages could not be attached",
                          ZkPluginAudioProcessor::stageOscPort);
        oscSocket = std::move (socket);
        if (! connectToSocket (*oscSocket))
            oscSocket.reset();
    }
    else
    {
        logToConsole (1, "OSC port %d is in use: this instance receives no stage-mode OSC messages",
                      ZkPluginAudioProcessor::stageOscPort);
    }
}

bool ZkPluginAudioProcessor::saveStageModeJson()
{
    if (! isUsableStageModeData (stageModeData))
        return false;

    if (const auto problem = writeStageModeFile (stageModeData, stageModeFile); problem.isNotEmpty())
    {
        logToConsole (1, "Stage mode not saved: %s", problem.toRawUTF8());
        return false;
    }
    return true;
}

bool ZkPluginAudioProcessor::editStageModeFile (const std::function<bool (juce::var& data)>& edit)
{
    JUCE_ASSERT_MESSAGE_THREAD

    // Two instances on one data folder (two tracks of a project) each edit the file as it is now, so neither
    // writes back a stale copy over the other's changes.
    juce::var onDisk;
    if (! stageModeFile.exists())
    {
        // Gone since the start: what this instance holds is all there is.
        onDisk = stageModeData.clone();
    }
    else if (const auto problem = readStageModeFile (stageModeFile, onDisk); problem.isNotEmpty())
    {
        // Someone else's file now, or broken: never written over. The next start keeps it aside.
        logToConsole (1, "Stage-mode change not saved: %s is not a valid stage-mode file (%s)",
                      stageModeFile.getFullPathName().toRawUTF8(), problem.toRawUTF8());
        return false;
    }

    auto edited = onDisk.clone();
    bool saved = true;
    if (isUsableStageModeData (edited) && edit (edited))
    {
        if (const auto problem = writeStageModeFile (edited, stageModeFile); problem.isNotEmpty())
        {
            logToConsole (1, "Stage-mode change not saved: %s", problem.toRawUTF8());
            saved = false;
        }
    }

    // The screen and the bindings show what the file holds.
    stageModeData = saved ? edited : onDisk;
    stageMidiMap.setFromTexts (stageActionIds, stageModeData.getProperty ("MIDI", {}));
    return saved;
}
