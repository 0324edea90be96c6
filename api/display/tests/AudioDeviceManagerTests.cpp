#include "api/display/tests/ApiDisplayTestSupport.h"

namespace api::display::testing {
namespace {

// The platform offers no choice of audio output device: no instance, not supported, and an
// object made by a script lists no devices and keeps no choice.
class ApiDisplayAudioDeviceManager : public ApiDisplayTest { };

TEST_F(ApiDisplayAudioDeviceManager, OffersNoDevices)
{
    pondrak::ClassClosure* manager = core->findMovieClass("glimt.media.AudioDeviceManager");
    ASSERT_NE(manager, nullptr);
    runClean([&] {
        EXPECT_EQ(call(manager, "getInstance"), pondrak::nullObjectAtom);
        EXPECT_EQ(get(manager, "isSupported"), pondrak::falseAtom);
        Atom argv[] = { pondrak::nullObjectAtom };
        ScriptObject* made = objectOfAtom(manager->construct(0, argv));
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(get(made, "deviceNames"), pondrak::nullObjectAtom);
        EXPECT_EQ(core->atomToInt32(get(made, "selectedDeviceIndex")), 0);
        set(made, "selectedDeviceIndex", pondrak::AvmCore::intToAtom(2));
        EXPECT_EQ(core->atomToInt32(get(made, "selectedDeviceIndex")), 0);
        EXPECT_EQ(call(made, "hasEventListener", { textAtom("audioOutputChange") }), pondrak::falseAtom);
    });
}

} // namespace
} // namespace api::display::testing
