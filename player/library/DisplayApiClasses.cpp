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
    maker.make(classIndex_glimt_display_Bitmap, maker.made(classIndex_glimt_display_DisplayObject), ApiClass::Bitmap);
}

} // namespace pondrak::playerlib
