#include "movie/display/EditTextField.h"

#include "DisplayTestSupport.h"

#include <gtest/gtest.h>

namespace movie::testing {

// The movie that defines a field forces advanced anti-aliasing on (1) or off (0), or leaves it
// to the field (999), whose type 3 is advanced from content version 8.
TEST(EditTextField, TheMoviesOverrideDecidesTheAntiAliasType)
{
    struct Case {
        int32_t override;
        int32_t fieldType;
        int32_t effective;
    };
    const Case cases[] = {
        { 999, 0, 0 },
        { 999, 1, 1 },
        { 999, 3, 1 },
        { 1, 0, 1 },
        { 0, 1, 0 },
    };
    DisplayMovie loaded("display_text_field");
    SObject* node = loaded.root()->childAtDepth(1);
    ASSERT_NE(node, nullptr);
    EditTextField* text = node->editText();
    ASSERT_NE(text, nullptr);
    for (const Case& c : cases) {
        loaded.movie->setAntiAliasOverride(c.override);
        text->textSettings().antiAliasType = c.fieldType;
        EXPECT_EQ(text->effectiveAntiAliasType(), c.effective) << c.override << " " << c.fieldType;
    }
}

} // namespace movie::testing
