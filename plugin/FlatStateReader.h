#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

/** Reads the one shape of stored state the processor writes: JUCE's binary XML (a little-endian
    magic number, the text's length, then the text), whose text holds an optional XML declaration
    and one root element whose children are all PARAM elements with attributes and nothing else.

    A host hands over whatever bytes a project file holds. JUCE's general XML reader can be made to
    loop for minutes, recurse until the stack runs out or expand entities without end by damaged or
    crafted text, so that text never reaches it: this reader makes one pass over the bytes, keeps no
    stack, and refuses anything that is not of this flat shape.
*/
namespace FlatStateReader
{
/** An element's attributes, name and value, in document order. */
using Attributes = std::vector<std::pair<std::string, std::string>>;

/** The attributes of every PARAM child, in document order; nothing when the bytes are not a state
    of this shape whose root element is named rootTag.
*/
std::optional<std::vector<Attributes>> read (const void* data, int sizeInBytes, const std::string& rootTag);

/** The value of the first attribute with this name, or nothing. */
std::optional<std::string> find (const Attributes& attributes, const std::string& name);
} // namespace FlatStateReader
