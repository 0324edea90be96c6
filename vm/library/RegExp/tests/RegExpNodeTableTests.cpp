// RegExp exec, test, match, replace, search and split against what Node.js answers for the
// patterns both dialects read alike (RegExpNodeTable.inc, made by make_regexp_table.js).

#include "vm/library/RegExp/tests/RegExpFixture.h"

namespace pondrak::test {
namespace {

const RegExpCase nodeCases[] = {
#include "vm/library/RegExp/tests/RegExpNodeTable.inc"
};

using RegExpNodeTable = RegExpFixture;

TEST_F(RegExpNodeTable, AgreesWithNodeOnTheSharedDialect)
{
    for (const RegExpCase& c : nodeCases) {
        SCOPED_TRACE(std::string(c.operation) + " /" + c.pattern + "/" + c.flags + " on " + c.subject + " with " + c.argument);
        EXPECT_EQ(run(c), c.expected);
    }
}

} // namespace
} // namespace pondrak::test
