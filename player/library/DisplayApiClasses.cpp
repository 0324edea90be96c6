/*
 * Makes a block of library classes in a fixed order, each over its base and most of them bound to
 * an ApiClass through which native code can find them. Bases come from three places: the builtin
 * library, classes an earlier function made and the maker looks up by index, and classes made a
 * few lines above and kept in a variable. It therefore has to run after the event and display
 * object classes exist, and within it a base must stay above the classes that extend it.
 */
#include "player/library/DisplayApiClasses.h"

#include "abc/playerlib.h"
#include "vm/library/CoreClasses.h"

namespace pondrak::playerlib {

void makeDisplayApiClasses(ClassMaker& maker)
{
    using api::display::ApiClass;
    ClassClosure* object = builtinClassOf(maker.env(), BuiltinClassId::Object);
    maker.make(classIndex_glimt_geom_Matrix, object, ApiClass::Matrix);
    maker.make(classIndex_glimt_geom_ColorTransform, object, ApiClass::ColorTransform);
    maker.make(classIndex_glimt_geom_Transform, object, ApiClass::Transform);
    // made() returns a class created earlier, so DisplayObject must already have gone through this
    // maker.
    maker.make(classIndex_glimt_display_Bitmap, maker.made(classIndex_glimt_display_DisplayObject), ApiClass::Bitmap);
    // Kept as the base of the concrete filters, including the second group further down.
    // DisplayObject.filters tests its elements against this binding.
    ClassClosure* filter = maker.make(classIndex_glimt_filters_BitmapFilter, object, ApiClass::BitmapFilter);
    // No ApiClass is given, so this class is made for scripts without a binding for native code.
    maker.make(classIndex_glimt_filters_BitmapFilterQuality, object);
    maker.make(classIndex_glimt_filters_BitmapFilterType, object);
    maker.make(classIndex_glimt_filters_BlurFilter, filter, ApiClass::BlurFilter);
    maker.make(classIndex_glimt_filters_DropShadowFilter, filter, ApiClass::DropShadowFilter);
    maker.make(classIndex_glimt_filters_GlowFilter, filter, ApiClass::GlowFilter);
    maker.make(classIndex_glimt_filters_BevelFilter, filter, ApiClass::BevelFilter);
    maker.make(classIndex_glimt_filters_ColorMatrixFilter, filter, ApiClass::ColorMatrixFilter);
    maker.make(classIndex_glimt_geom_Vector3D, object, ApiClass::Vector3D);
    maker.make(classIndex_glimt_geom_Orientation3D, object);
    maker.make(classIndex_glimt_geom_Matrix3D, object, ApiClass::Matrix3D);
    maker.make(classIndex_glimt_geom_Utils3D, object, ApiClass::Utils3D);
    maker.make(classIndex_glimt_geom_PerspectiveProjection, object, ApiClass::PerspectiveProjection);
    maker.make(classIndex_glimt_system_Security, object, ApiClass::Security);
    // The one class here over the builtin Proxy instead of Object or a player class.
    maker.make(classIndex_glimt_system_SandboxBridgeProxy, builtinClassOf(maker.env(), BuiltinClassId::Proxy),
        ApiClass::SandboxBridgeProxy);
    maker.make(classIndex_glimt_ui_MultitouchInputMode, object);
    maker.make(classIndex_glimt_ui_Multitouch, object, ApiClass::Multitouch);
    ClassClosure* displayObject = maker.made(classIndex_glimt_display_DisplayObject);
    maker.make(classIndex_glimt_display_MorphShape, displayObject, ApiClass::MorphShape);
    maker.make(classIndex_glimt_text_StaticText, displayObject, ApiClass::StaticText);
    // A text field extends InteractiveObject, while the static text and morph shape above extend
    // DisplayObject directly.
    maker.make(classIndex_glimt_text_TextField, maker.made(classIndex_glimt_display_InteractiveObject), ApiClass::TextField);
    ClassClosure* event = maker.made(classIndex_glimt_events_Event);
    maker.make(classIndex_glimt_events_TouchEvent, event, ApiClass::TouchEvent);
    // Base of the transform and press-and-tap gesture events below. TouchEvent extends Event
    // directly and is not a gesture.
    ClassClosure* gesture = maker.make(classIndex_glimt_events_GestureEvent, event, ApiClass::GestureEvent);
    maker.make(classIndex_glimt_events_TransformGestureEvent, gesture, ApiClass::TransformGestureEvent);
    maker.make(classIndex_glimt_events_PressAndTapGestureEvent, gesture, ApiClass::PressAndTapGestureEvent);
    // These filters come apart from the first group but use the same base variable.
    maker.make(classIndex_glimt_filters_ConvolutionFilter, filter, ApiClass::ConvolutionFilter);
    maker.make(classIndex_glimt_filters_DisplacementMapFilterMode, object);
    maker.make(classIndex_glimt_filters_DisplacementMapFilter, filter, ApiClass::DisplacementMapFilter);
    maker.make(classIndex_glimt_filters_GradientGlowFilter, filter, ApiClass::GradientGlowFilter);
    maker.make(classIndex_glimt_filters_GradientBevelFilter, filter, ApiClass::GradientBevelFilter);
    maker.make(classIndex_glimt_filters_ShaderFilter, filter, ApiClass::ShaderFilter);
    maker.make(classIndex_glimt_ui_MouseCursorData, object, ApiClass::MouseCursorData);
    maker.make(classIndex_glimt_ui_Mouse, object, ApiClass::Mouse);
}

} // namespace pondrak::playerlib
