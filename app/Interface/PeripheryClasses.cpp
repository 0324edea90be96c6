// The classes of the laboratory's periphery, made by the block's script initializer after the
// interface's: the JPEG encoder of the thumbnail.

#include "app/CoreScript/ModelScript.h"

namespace pondrak::labblock {

void makePeripheryClasses(MethodEnv* env, ScriptObject* global, ClassClosure* object)
{
    createScriptClass(env, global, classIndex_com_korva_images_BitString, object);
    createScriptClass(env, global, classIndex_com_korva_images_JPGEncoder, object);
    createScriptClass(env, global, classIndex_iAch, object);
}

} // namespace pondrak::labblock
