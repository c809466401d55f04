#include "base/version.h"

#include <fstream>
#include <string>

#include <gtest/gtest.h>

// The header is generated from the VERSION file: the numbers, the string and
// the file must agree, or a stale copy of the header is on the include path.
TEST(Version, HeaderMatchesVersionFile) {
    const std::string joined = std::to_string(KELVO_VERSION_MAJOR) + "." +
                               std::to_string(KELVO_VERSION_MINOR) + "." +
                               std::to_string(KELVO_VERSION_PATCH);
    EXPECT_EQ(joined, KELVO_VERSION_STRING);

    std::ifstream in(KELVO_VERSION_FILE);
    ASSERT_TRUE(in) << KELVO_VERSION_FILE;
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, KELVO_VERSION_STRING);
}

#if KELVO_VERSION_MAJOR < 2
#error "the version macros must be usable in #if"
#endif
