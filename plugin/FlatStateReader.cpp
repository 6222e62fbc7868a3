/*
 * Checks the binary header, then parses the text behind it by recursive-free descent with a
 * bounded cursor. read finds where the text begins and ends, readDocument walks the root element,
 * and readParameterElement collects the attributes of each child. The first mismatch makes the
 * whole read return nothing, so a caller gets a complete list or none. Values remain text here;
 * turning them into numbers is left to the caller.
 */
#include "FlatStateReader.h"

#include <cstdint>
#include <cstring>
#include <limits>

namespace FlatStateReader
{
namespace
{
    // What juce::AudioProcessor::copyXmlToBinary writes ahead of the text.
    constexpr std::uint32_t binaryXmlMagic = 0x21324356;
    constexpr int headerSize = 8;

    // Assembles the number byte by byte, so neither the host's byte order nor the alignment of the
    // data matters: 0x2C 0x01 0x00 0x00 gives 300. Each byte is widened first, since shifting a
    // promoted int by 24 could overflow its sign bit.
    std::uint32_t littleEndianAt (const unsigned char* bytes)
    {
        return static_cast<std::uint32_t> (bytes[0]) | (static_cast<std::uint32_t> (bytes[1]) << 8)
               | (static_cast<std::uint32_t> (bytes[2]) << 16) | (static_cast<std::uint32_t> (bytes[3]) << 24);
    }

    /** A cursor over the text; every step moves forwards, so a read takes time in proportion to the
    text's length.
*/
    class Text
    {
    public:
        // Borrows the range without copying it, so the bytes must outlive the cursor. limit is one
        // past the last character and is not to be read.
        Text (const char* start, const char* end)
            : position (start),
              limit (end)
        {
        }

        bool atEnd() const { return position == limit; }

        void skipWhitespace()
        {
            while (! atEnd() && isWhitespace (*position))
                ++position;
        }

        bool startsWith (const char* literal) const
        {
            const auto length = std::strlen (literal);
            // The length is compared first because the text need not end in a NUL; memcmp could
            // otherwise read beyond limit.
            return static_cast<size_t> (limit - position) >= length && std::memcmp (position, literal, length) == 0;
        }

        // Moves only on a full match, which lets a caller try one literal after another from the
        // same place.
        bool take (const char* literal)
        {
            if (! startsWith (literal))
                return false;

            position += std::strlen (literal);
            return true;
        }

        /** Moves past the next occurrence of literal. */
        bool skipPast (const char* literal)
        {
            while (! atEnd())
            {
                if (take (literal))
                    return true;
                ++position;
            }
            return false;
        }

        // An empty match counts as a failure: "id2" is a name, while "2id" yields nothing because
        // a digit cannot come first.
        std::optional<std::string> name()
        {
            const auto* start = position;
            while (! atEnd() && isNameCharacter (*position, position == start))
                ++position;

            if (position == start)
                return std::nullopt;

            return std::string (start, position);
        }

        /** Attributes up to the end of a start tag, which is left to read. Entity and character
        references are refused: the processor writes none.
    */
        std::optional<Attributes> attributes()
        {
            Attributes result;

            for (;;)
            {
                const auto* beforeWhitespace = position;
                skipWhitespace();

                // Tested before the whitespace rule, so a tag may close directly after its name or
                // last value. Running out of text also lands here, and endOfStartTag then refuses
                // it.
                if (atEnd() || *position == '/' || *position == '>')
                    return result;

                // Attributes are separated by whitespace.
                if (position == beforeWhitespace)
                    return std::nullopt;

                auto attributeName = name();
                skipWhitespace();
                if (! attributeName || ! take ("="))
                    return std::nullopt;
                skipWhitespace();

                if (atEnd() || (*position != '"' && *position != '\''))
                    return std::nullopt;

                const auto quote = *position++;
                const auto* start = position;
                while (! atEnd() && *position != quote && *position != '<' && *position != '&')
                    ++position;

                // The scan also stops at '<', '&' and the end of the text; only the matching quote
                // completes a value.
                if (atEnd() || *position != quote)
                    return std::nullopt;

                // position is on the closing quote here, so the stored value excludes both quotes.
                // Repeated names are all kept, and find picks the first.
                result.emplace_back (std::move (*attributeName), std::string (start, position));
                ++position;
            }
        }

        /** After an element's name and attributes: true for "/>" (empty), false for ">" (content
        follows), nothing for anything else.
    */
        std::optional<bool> endOfStartTag()
        {
            if (take ("/>"))
                return true;
            if (take (">"))
                return false;
            return std::nullopt;
        }

        // A failed match may leave the cursor partway through the tag, so callers must give up
        // rather than try something else.
        bool endTag (const std::string& elementName)
        {
            if (! take ("</") || ! take (elementName.c_str()))
                return false;
            skipWhitespace();
            return take (">");
        }

    private:
        static bool isWhitespace (char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

        static bool isNameCharacter (char c, bool first)
        {
            const auto letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
            return letter || (! first && ((c >= '0' && c <= '9') || c == '-' || c == '.'));
        }

        const char* position;
        const char* limit;
    };

    /** A PARAM element, from its '<' on; empty or with nothing but whitespace inside. */
    std::optional<Attributes> readParameterElement (Text& text)
    {
        // This matches a prefix only. For "<PARAMX" the attribute reader then meets 'X' without
        // whitespace before it and refuses the element; the root tag is protected in the same way.
        if (! text.take ("<PARAM"))
            return std::nullopt;

        auto attributes = text.attributes();
        const auto empty = text.endOfStartTag();
        if (! attributes || ! empty)
            return std::nullopt;

        if (! *empty)
        {
            text.skipWhitespace();
            if (! text.endTag ("PARAM"))
                return std::nullopt;
        }

        return attributes;
    }

    std::optional<std::vector<Attributes>> readDocument (Text& text, const std::string& rootTag)
    {
        text.skipWhitespace();
        // The declaration is optional, but one that is opened must be closed; its contents are
        // skipped unread.
        if (text.take ("<?xml") && ! text.skipPast ("?>"))
            return std::nullopt;

        text.skipWhitespace();
        if (! text.take ("<") || ! text.take (rootTag.c_str()))
            return std::nullopt;

        // The root's own attributes carry nothing the processor stores.
        const auto rootAttributes = text.attributes();
        const auto emptyRoot = text.endOfStartTag();
        if (! rootAttributes || ! emptyRoot)
            return std::nullopt;

        // An empty root returns this empty list, which is a valid state without parameters and
        // differs from returning nothing.
        std::vector<Attributes> parameters;

        if (! *emptyRoot)
        {
            for (;;)
            {
                text.skipWhitespace();

                if (text.startsWith ("</"))
                {
                    if (! text.endTag (rootTag))
                        return std::nullopt;
                    break;
                }

                // Anything other than the root's end tag must be a PARAM element, so stray text,
                // comments and other elements end the read. Truncated text fails here too, which
                // keeps the loop from running on at the end.
                auto parameter = readParameterElement (text);
                if (! parameter)
                    return std::nullopt;

                parameters.push_back (std::move (*parameter));
            }
        }

        text.skipWhitespace();
        // Only whitespace may follow the root; a second element or leftover characters refuse the
        // whole state.
        if (! text.atEnd())
            return std::nullopt;

        return parameters;
    }
} // namespace

std::optional<std::vector<Attributes>> read (const void* data, int sizeInBytes, const std::string& rootTag)
{
    // Requires at least one byte of text after the header, which also makes both four-byte header
    // reads and the subtraction below stay in bounds.
    if (data == nullptr || sizeInBytes <= headerSize)
        return std::nullopt;

    const auto* bytes = static_cast<const unsigned char*> (data);
    if (littleEndianAt (bytes) != binaryXmlMagic)
        return std::nullopt;

    // As JUCE reads it: a positive declared length, but never beyond the data, and text ends at a
    // NUL.
    const auto available = static_cast<std::uint32_t> (sizeInBytes - headerSize);
    const auto declared = littleEndianAt (bytes + 4);
    if (declared == 0 || declared > static_cast<std::uint32_t> (std::numeric_limits<int>::max()))
        return std::nullopt;

    const auto* start = reinterpret_cast<const char*> (bytes + headerSize);
    // With 108 bytes of data, 100 are available: a declared length of 300 is cut to 100, while one
    // of 40 leaves the remaining 60 unread.
    const auto length = declared < available ? declared : available;
    const auto* nul = static_cast<const char*> (std::memchr (start, 0, length));

    Text text (start, nul != nullptr ? nul : start + length);
    // The result holds its own strings, so nothing in it points into data once this returns.
    return readDocument (text, rootTag);
}

std::optional<std::string> find (const Attributes& attributes, const std::string& name)
{
    // An attribute that is present but empty returns an empty string, which callers can tell apart
    // from a missing one.
    for (const auto& [attributeName, value] : attributes)
        if (attributeName == name)
            return value;

    return std::nullopt;
}
} // namespace FlatStateReader
