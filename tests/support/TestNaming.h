#pragma once

#include <ostream>
#include <string>

/** Names table rows in test output. A test file brings them into the namespace of its rows with
    `using TestNaming::operator<<;` so that GoogleTest finds them there.
*/
namespace TestNaming
{
/** Shows a table row by its name instead of dumping its bytes. */
template <typename Row>
auto operator<< (std::ostream& stream, const Row& row) -> decltype (row.name, stream)
{
    return stream << row.name;
}

/** Names each case of a parameterised test after its table row. */
struct ByName
{
    template <typename TestInfo>
    std::string operator() (const TestInfo& testInfo) const
    {
        return testInfo.param.name;
    }
};
} // namespace TestNaming
