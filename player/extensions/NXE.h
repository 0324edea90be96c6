/* The native extension interface: the plain C functions that an extension's native code calls
 * to read and make script values, reach the pixels of a BitmapData and the bytes of a
 * ByteArray, work with arrays and post status events. Apart from NXEDispatchStatusEventAsync,
 * a function works only while a call from the runtime into the extension is in progress on the
 * calling thread; the handles it gives out last until that call returns. */
#ifndef GLIMT_NXE_H
#define GLIMT_NXE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
    NXE_OK = 0,
    NXE_NO_SUCH_NAME = 1,
    NXE_INVALID_OBJECT = 2,
    NXE_TYPE_MISMATCH = 3,
    NXE_SCRIPT_ERROR = 4,
    NXE_INVALID_ARGUMENT = 5,
    NXE_READ_ONLY = 6,
    NXE_WRONG_THREAD = 7,
    NXE_ILLEGAL_STATE = 8,
    NXE_INSUFFICIENT_MEMORY = 9,
    NXEResult_ENUMSIZE = 0x7fffffff
} NXEResult;

/* A script value; 0 is null. */
typedef uint64_t NXEObject;
/* The native side of one ExtensionContext. */
typedef void* NXEContext;

typedef struct {
    uint32_t width;
    uint32_t height;
    uint32_t hasAlpha;
    uint32_t isPremultiplied;
    uint32_t lineStride32;
    uint32_t isInvertedY;
    uint32_t* bits32;
} NXEBitmapData2;

typedef struct {
    uint32_t width;
    uint32_t height;
    uint32_t hasAlpha;
    uint32_t isPremultiplied;
    uint32_t lineStride32;
    uint32_t unused;
    uint32_t* bits32;
} NXEBitmapData;

typedef struct {
    uint32_t length;
    uint8_t* bytes;
} NXEByteArray;

typedef NXEObject (*NXEFunction)(NXEContext ctx, void* functionData, uint32_t argc, NXEObject argv[]);

typedef struct {
    const uint8_t* name;
    void* functionData;
    NXEFunction function;
} NXENamedFunction;

typedef void (*NXEContextInitializer)(void* extensionData, const uint8_t* contextType, NXEContext ctx,
    uint32_t* functionCount, const NXENamedFunction** functions);
typedef void (*NXEContextFinalizer)(NXEContext ctx);
typedef void (*NXEInitializer)(void** extensionData, NXEContextInitializer* contextInitializer,
    NXEContextFinalizer* contextFinalizer);
typedef void (*NXEFinalizer)(void* extensionData);

NXEResult NXEGetObjectAsInt32(NXEObject object, int32_t* value);
NXEResult NXEGetObjectAsDouble(NXEObject object, double* value);
NXEResult NXEGetObjectAsBool(NXEObject object, uint32_t* value);
NXEResult NXENewObjectFromInt32(int32_t value, NXEObject* object);
NXEResult NXENewObjectFromUint32(uint32_t value, NXEObject* object);
NXEResult NXENewObjectFromDouble(double value, NXEObject* object);
NXEResult NXENewObjectFromBool(uint32_t value, NXEObject* object);
NXEResult NXEGetObjectAsUTF8(NXEObject object, uint32_t* length, const uint8_t** value);
NXEResult NXENewObjectFromUTF8(uint32_t length, const uint8_t* value, NXEObject* object);
NXEResult NXENewObject(const uint8_t* className, uint32_t argc, NXEObject argv[], NXEObject* object,
    NXEObject* thrownException);
NXEResult NXEGetObjectProperty(NXEObject object, const uint8_t* propertyName, NXEObject* propertyValue,
    NXEObject* thrownException);
NXEResult NXESetObjectProperty(NXEObject object, const uint8_t* propertyName, NXEObject propertyValue,
    NXEObject* thrownException);
NXEResult NXEAcquireBitmapData(NXEObject object, NXEBitmapData* descriptor);
NXEResult NXEAcquireBitmapData2(NXEObject object, NXEBitmapData2* descriptor);
NXEResult NXEReleaseBitmapData(NXEObject object);
NXEResult NXEAcquireByteArray(NXEObject object, NXEByteArray* byteArray);
NXEResult NXEReleaseByteArray(NXEObject object);
NXEResult NXEGetArrayLength(NXEObject arrayOrVector, uint32_t* length);
NXEResult NXESetArrayLength(NXEObject arrayOrVector, uint32_t length);
NXEResult NXEGetArrayElementAt(NXEObject arrayOrVector, uint32_t index, NXEObject* value);
NXEResult NXESetArrayElementAt(NXEObject arrayOrVector, uint32_t index, NXEObject value);
NXEResult NXEDispatchStatusEventAsync(NXEContext ctx, const uint8_t* code, const uint8_t* level);

#ifdef __cplusplus
}
#endif

#endif
