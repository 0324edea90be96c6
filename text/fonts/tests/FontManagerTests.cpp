// System fonts found through fontconfig, opened and cached by the font manager.

#include "text/fonts/system/FontManager.h"
#include "text/fonts/tests/FontTestSupport.h"

#include <gtest/gtest.h>

using namespace fontengine;
using namespace fontengine::testing;

namespace {

struct Name {
    std::u16string text;
    FontNameRecord record(bool bold = false, bool italic = false) const
    {
        return FontNameRecord { reinterpret_cast<const uint16_t*>(text.data()), uint32_t(text.size()), bold, italic };
    }
};

} // namespace

TEST(FontsFontManager, FindsInstalledFamiliesAndCachesThem)
{
    GLIMT_REQUIRE_FONT(dejaVuSansPath);
    GLIMT_REQUIRE_FONT(dejaVuSansBoldPath);
    SystemFontService* service = fontconfigFontServiceCreate();
    ASSERT_NE(service, nullptr);
    EngineStatus status = 0;
    FontManager* manager = FontManager::create(plainEngineAllocator(), &status, service);
    ASSERT_NE(manager, nullptr);
    Name dejaVu { u"DejaVu Sans" };
    SfntFont* regular = manager->findFont(&status, dejaVu.record());
    ASSERT_NE(regular, nullptr) << std::hex << status;
    EXPECT_TRUE(sfntIsDeviceFont(regular));
    EXPECT_EQ(sfntGetWeightClass(regular), 400);
    SfntFont* bold = manager->findFont(&status, dejaVu.record(true));
    ASSERT_NE(bold, nullptr);
    EXPECT_EQ(sfntGetWeightClass(bold), 700);
    EXPECT_FALSE(sfntNeedsSyntheticBold(bold));
    EXPECT_EQ(manager->findFont(&status, dejaVu.record()), regular);
    EXPECT_EQ(manager->cachedFontCount(), 2u);
    manager->purgeFonts();
    EXPECT_NE(sfntMapCharacter(&status, regular, 0x3A9), 0u);
    EXPECT_EQ(status, 0);

    // fontconfig would offer a substitute; the manager wants the family itself.
    Name missing { u"No Such Family Anywhere" };
    EXPECT_EQ(manager->findFont(&status, missing.record()), nullptr);
    EXPECT_EQ(status, 0xF53C10);
    manager->destroy();
    fontconfigFontServiceDestroy(service);
}
