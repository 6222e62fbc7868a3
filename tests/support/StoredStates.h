#pragma once

#include <juce_core/juce_core.h>

/** Builds stored states byte by byte, parseable or not, rather than through JUCE's writer. */
namespace StoredStates
{
/** A state as setStateInformation receives it: JUCE's binary-XML magic 0x21324356 and the text's
    length in bytes (both little-endian), the UTF-8 text, NUL.
*/
inline juce::MemoryBlock binaryState (const juce::String& text)
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt (static_cast<int> (text.getNumBytesAsUTF8()));
    out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
    out.writeByte (0);
    return out.getMemoryBlock();
}
} // namespace StoredStates
