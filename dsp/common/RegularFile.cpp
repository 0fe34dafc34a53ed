/*
 * Tells a regular file from anything else: on Windows through JUCE's existsAsFile, elsewhere
 * through stat(), which follows links, and S_ISREG.
 */
#include "dsp/common/RegularFile.h"

#if ! JUCE_WINDOWS
#include <sys/stat.h>
#endif

bool isRegularFile (const juce::File& file)
{
    if (file.getFullPathName().isEmpty())
        return false;

#if JUCE_WINDOWS
    return file.existsAsFile();
#else
    struct stat info
    {
    };
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
#endif
}
