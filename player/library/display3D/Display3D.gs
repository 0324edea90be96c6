package glimt.display3D.textures {
    import glimt.events.EventDispatcher;
    import glimt.display.BitmapData;

    // What every texture of a 3D context shares: it dispatches "textureReady" and error events
    // of its asynchronous uploads, and dispose() gives its GPU memory back.
    [native(cls="::player::TextureBase3DClass", instance="::player::TextureBase3DObject", methods="auto")]
    [Event(name="textureReady", type="glimt.events.Event")]
    public class TextureBase extends EventDispatcher {
        public function TextureBase();
        public native function dispose():void;
    }

    // A square or rectangular power-of-two texture with its mip levels. Byte arrays are
    // glimt.utils.ByteArray objects (the core's class).
    [native(cls="::player::Texture3DClass", instance="::player::Texture3DObject", methods="auto")]
    public final class Texture extends TextureBase {
        public function Texture();
        public native function uploadFromBitmapData(source:BitmapData, miplevel:uint = 0):void;
        public native function uploadFromByteArray(data:Object, byteArrayOffset:uint, miplevel:uint = 0):void;
        public native function uploadCompressedTextureFromByteArray(data:Object, byteArrayOffset:uint,
            async:Boolean = false):void;
        public native function uploadFromBitmapDataAsync(source:BitmapData, miplevel:uint = 0):void;
        public native function uploadFromByteArrayAsync(data:Object, byteArrayOffset:uint, miplevel:uint = 0):void;
    }

    // Six square faces of one size.
    [native(cls="::player::TextureCube3DClass", instance="::player::TextureCube3DObject", methods="auto")]
    public final class CubeTexture extends TextureBase {
        public function CubeTexture();
        public native function uploadFromBitmapData(source:BitmapData, side:uint, miplevel:uint = 0):void;
        public native function uploadFromByteArray(data:Object, byteArrayOffset:uint, side:uint, miplevel:uint = 0):void;
        public native function uploadCompressedTextureFromByteArray(data:Object, byteArrayOffset:uint,
            async:Boolean = false):void;
    }

    // A texture of any size with a single level.
    [native(cls="::player::TextureRectangle3DClass", instance="::player::TextureRectangle3DObject", methods="auto")]
    public final class RectangleTexture extends TextureBase {
        public function RectangleTexture();
        public native function uploadFromBitmapData(source:BitmapData):void;
        public native function uploadFromByteArray(data:Object, byteArrayOffset:uint):void;
        public native function uploadFromBitmapDataAsync(source:BitmapData):void;
        public native function uploadFromByteArrayAsync(data:Object, byteArrayOffset:uint):void;
    }

    // A texture fed by a NetStream or a Camera.
    [native(cls="::player::TextureVideo3DClass", instance="::player::TextureVideo3DObject", methods="auto")]
    [Event(name="renderState", type="glimt.events.Event")]
    public final class VideoTexture extends TextureBase {
        public function VideoTexture();
        public native function attachNetStream(netStream:Object):void;
        public native function attachCamera(theCamera:Object):void;
        public native function get videoWidth():int;
        public native function get videoHeight():int;
    }
}

package glimt.display3D {
    import glimt.events.EventDispatcher;
    import glimt.display.BitmapData;
    import glimt.geom.Matrix3D;
    import glimt.geom.Point;
    import glimt.geom.Rectangle;
    import glimt.display3D.textures.TextureBase;
    import glimt.display3D.textures.Texture;
    import glimt.display3D.textures.CubeTexture;
    import glimt.display3D.textures.RectangleTexture;
    import glimt.display3D.textures.VideoTexture;

    // Indices of triangles (16-bit) in GPU memory. Vectors are Vector.<uint> and byte arrays
    // glimt.utils.ByteArray objects, declared as Object.
    [native(cls="::player::IndexBuffer3DClass", instance="::player::IndexBuffer3DObject", methods="auto")]
    public final class IndexBuffer3D {
        public function IndexBuffer3D();
        public native function uploadFromVector(data:Object, startOffset:int, count:int):void;
        public native function uploadFromByteArray(data:Object, byteArrayOffset:int, startOffset:int, count:int):void;
        public native function dispose():void;
    }

    // Vertices of 32-bit words in GPU memory; vectors are Vector.<Number>.
    [native(cls="::player::VertexBuffer3DClass", instance="::player::VertexBuffer3DObject", methods="auto")]
    public final class VertexBuffer3D {
        public function VertexBuffer3D();
        public native function uploadFromVector(data:Object, startVertex:int, numVertices:int):void;
        public native function uploadFromByteArray(data:Object, byteArrayOffset:int, startVertex:int,
            numVertices:int):void;
        public native function dispose():void;
    }

    // A vertex and a fragment program in the QELN bytecode, linked for the GPU.
    [native(cls="::player::Program3DClass", instance="::player::Program3DObject", methods="auto")]
    public final class Program3D {
        public function Program3D();
        public native function upload(vertexProgram:Object, fragmentProgram:Object):void;
        public native function dispose():void;
    }

    // A 3D context of a Stage3D: its back buffer, resources and state, and the draws into it.
    // Stage3D.requestContext3D makes it; a script-made one has no engine.
    [native(cls="::player::Context3DClass", instance="::player::Context3DObject", methods="auto")]
    public final class Context3D extends EventDispatcher {
        public function Context3D();
        [answer(true)] public static function get supportsVideoTexture():Boolean;
        public native function get driverInfo():String;
        public native function get totalGPUMemory():Number;
        public native function get profile():String;
        public native function get enableErrorChecking():Boolean;
        public native function set enableErrorChecking(toggle:Boolean):void;
        public native function get backBufferWidth():int;
        public native function get backBufferHeight():int;
        public native function get maxBackBufferWidth():int;
        public native function set maxBackBufferWidth(width:int):void;
        public native function get maxBackBufferHeight():int;
        public native function set maxBackBufferHeight(height:int):void;
        public native function dispose(recreate:Boolean = true):void;
        public native function configureBackBuffer(width:int, height:int, antiAlias:int,
            enableDepthAndStencil:Boolean = true, wantsBestResolution:Boolean = false,
            wantsBestResolutionOnBrowserZoom:Boolean = false):void;
        public native function clear(red:Number = 0, green:Number = 0, blue:Number = 0, alpha:Number = 1,
            depth:Number = 1, stencil:uint = 0, mask:uint = 4294967295):void;
        public native function drawTriangles(indexBuffer:IndexBuffer3D, firstIndex:int = 0, numTriangles:int = -1):void;
        public native function drawTrianglesInstanced(indexBuffer:IndexBuffer3D, numInstances:int, firstIndex:int = 0,
            numTriangles:int = -1):void;
        public native function present():void;
        public native function setProgram(program:Program3D):void;
        public native function setProgramConstantsFromVector(programType:String, firstRegister:int, data:Object,
            numRegisters:int = -1):void;
        public native function setProgramConstantsFromMatrix(programType:String, firstRegister:int, matrix:Matrix3D,
            transposedMatrix:Boolean = false):void;
        public native function setProgramConstantsFromByteArray(programType:String, firstRegister:int,
            numRegisters:int, data:Object, byteArrayOffset:uint):void;
        public native function setVertexBufferAt(index:int, buffer:VertexBuffer3D, bufferOffset:int = 0,
            format:String = "float4"):void;
        public native function setBlendFactors(sourceFactor:String, destinationFactor:String):void;
        public native function setColorMask(red:Boolean, green:Boolean, blue:Boolean, alpha:Boolean):void;
        public native function setDepthTest(depthMask:Boolean, passCompareMode:String):void;
        public native function setCulling(triangleFaceToCull:String):void;
        public native function setFillMode(fillMode:String):void;
        public native function setStencilActions(triangleFace:String = "frontAndBack", compareMode:String = "always",
            actionOnBothPass:String = "keep", actionOnDepthFail:String = "keep",
            actionOnDepthPassStencilFail:String = "keep"):void;
        public native function setStencilReferenceValue(referenceValue:uint, readMask:uint = 255,
            writeMask:uint = 255):void;
        public native function setScissorRectangle(rectangle:Rectangle):void;
        public native function setSamplerStateAt(sampler:int, wrap:String, filter:String, mipfilter:String):void;
        public function setTextureAt(sampler:int, texture:TextureBase):void;
        public function setRenderToTexture(texture:TextureBase, enableDepthAndStencil:Boolean = false,
            antiAlias:int = 0, surfaceSelector:int = 0, colorOutputIndex:int = 0):void;
        public native function setRenderToBackBuffer():void;
        public native function createIndexBuffer(numIndices:int, bufferUsage:String = "staticDraw"):IndexBuffer3D;
        public native function createVertexBuffer(numVertices:int, data32PerVertex:int,
            bufferUsage:String = "staticDraw"):VertexBuffer3D;
        public native function createVertexBufferForInstances(numVertices:int, data32PerVertex:int,
            instancesPerElement:int, bufferUsage:String = "staticDraw"):VertexBuffer3D;
        public native function createProgram():Program3D;
        public native function createTexture(width:int, height:int, format:String, optimizeForRenderToTexture:Boolean,
            streamingLevels:int = 0):Texture;
        public native function createCubeTexture(size:int, format:String, optimizeForRenderToTexture:Boolean,
            streamingLevels:int = 0):CubeTexture;
        public native function createRectangleTexture(width:int, height:int, format:String,
            optimizeForRenderToTexture:Boolean):RectangleTexture;
        public native function createVideoTexture():VideoTexture;
        public native function drawToBitmapData(destination:BitmapData, srcRect:Rectangle = null,
            destPoint:Point = null):void;
        public native function setTextureInternal(sampler:int, texture:Texture):void;
        public native function setCubeTextureInternal(sampler:int, texture:CubeTexture):void;
        public native function setRectangleTextureInternal(sampler:int, texture:RectangleTexture):void;
        public native function setVideoTextureInternal(sampler:int, texture:VideoTexture):void;
        public native function setRenderToTextureInternal(texture:TextureBase, targetType:int,
            enableDepthAndStencil:Boolean, antiAlias:int, surfaceSelector:int, colorOutputIndex:int):void;
    }

    // The names scripts pass to the context's enumeration parameters.
    public final class Context3DProfile {
        public static const BASELINE:String = "baseline";
        public static const BASELINE_CONSTRAINED:String = "baselineConstrained";
        public static const BASELINE_EXTENDED:String = "baselineExtended";
        public static const STANDARD:String = "standard";
        public static const STANDARD_CONSTRAINED:String = "standardConstrained";
        public static const STANDARD_EXTENDED:String = "standardExtended";
        public static const ENHANCED:String = "enhanced";
    }

    public final class Context3DRenderMode {
        public static const AUTO:String = "auto";
        public static const SOFTWARE:String = "software";
    }

    public final class Context3DTextureFormat {
        public static const BGRA:String = "bgra";
        public static const BGRA_PACKED:String = "bgraPacked4444";
        public static const BGR_PACKED:String = "bgrPacked565";
        public static const COMPRESSED:String = "compressed";
        public static const COMPRESSED_ALPHA:String = "compressedAlpha";
        public static const RGBA_HALF_FLOAT:String = "rgbaHalfFloat";
    }

    public final class Context3DProgramType {
        public static const VERTEX:String = "vertex";
        public static const FRAGMENT:String = "fragment";
    }

    public final class Context3DVertexBufferFormat {
        public static const BYTES_4:String = "bytes4";
        public static const FLOAT_1:String = "float1";
        public static const FLOAT_2:String = "float2";
        public static const FLOAT_3:String = "float3";
        public static const FLOAT_4:String = "float4";
    }

    public final class Context3DBufferUsage {
        public static const STATIC_DRAW:String = "staticDraw";
        public static const DYNAMIC_DRAW:String = "dynamicDraw";
    }

    public final class Context3DBlendFactor {
        public static const DESTINATION_ALPHA:String = "destinationAlpha";
        public static const DESTINATION_COLOR:String = "destinationColor";
        public static const ONE:String = "one";
        public static const ONE_MINUS_DESTINATION_ALPHA:String = "oneMinusDestinationAlpha";
        public static const ONE_MINUS_DESTINATION_COLOR:String = "oneMinusDestinationColor";
        public static const ONE_MINUS_SOURCE_ALPHA:String = "oneMinusSourceAlpha";
        public static const ONE_MINUS_SOURCE_COLOR:String = "oneMinusSourceColor";
        public static const SOURCE_ALPHA:String = "sourceAlpha";
        public static const SOURCE_COLOR:String = "sourceColor";
        public static const ZERO:String = "zero";
    }

    public final class Context3DCompareMode {
        public static const ALWAYS:String = "always";
        public static const EQUAL:String = "equal";
        public static const GREATER:String = "greater";
        public static const GREATER_EQUAL:String = "greaterEqual";
        public static const LESS:String = "less";
        public static const LESS_EQUAL:String = "lessEqual";
        public static const NEVER:String = "never";
        public static const NOT_EQUAL:String = "notEqual";
    }

    public final class Context3DTriangleFace {
        public static const BACK:String = "back";
        public static const FRONT:String = "front";
        public static const FRONT_AND_BACK:String = "frontAndBack";
        public static const NONE:String = "none";
    }

    public final class Context3DStencilAction {
        public static const DECREMENT_SATURATE:String = "decrementSaturate";
        public static const DECREMENT_WRAP:String = "decrementWrap";
        public static const INCREMENT_SATURATE:String = "incrementSaturate";
        public static const INCREMENT_WRAP:String = "incrementWrap";
        public static const INVERT:String = "invert";
        public static const KEEP:String = "keep";
        public static const SET:String = "set";
        public static const ZERO:String = "zero";
    }

    public final class Context3DWrapMode {
        public static const CLAMP:String = "clamp";
        public static const CLAMP_U_REPEAT_V:String = "clamp_u_repeat_v";
        public static const REPEAT:String = "repeat";
        public static const REPEAT_U_CLAMP_V:String = "repeat_u_clamp_v";
    }

    public final class Context3DTextureFilter {
        public static const ANISOTROPIC2X:String = "anisotropic2x";
        public static const ANISOTROPIC4X:String = "anisotropic4x";
        public static const ANISOTROPIC8X:String = "anisotropic8x";
        public static const ANISOTROPIC16X:String = "anisotropic16x";
        public static const LINEAR:String = "linear";
        public static const NEAREST:String = "nearest";
    }

    public final class Context3DMipFilter {
        public static const MIPLINEAR:String = "miplinear";
        public static const MIPNEAREST:String = "mipnearest";
        public static const MIPNONE:String = "mipnone";
    }

    public final class Context3DFillMode {
        public static const SOLID:String = "solid";
        public static const WIREFRAME:String = "wireframe";
    }

    public final class Context3DClearMask {
        public static const COLOR:int = 1;
        public static const DEPTH:int = 2;
        public static const STENCIL:int = 4;
        public static const ALL:int = 7;
    }
}

package glimt.display {
    import glimt.events.EventDispatcher;
    import glimt.display3D.Context3D;

    // The stage's 3D layer: where its context's frames show and whether they do. A context is
    // asked for with requestContext3D and arrives with "context3DCreate" on a later step, or
    // an error event 3702 when none can be made.
    [native(cls="::player::Stage3DClass", instance="::player::Stage3DObject", methods="auto")]
    [Event(name="context3DCreate", type="glimt.events.Event")]
    [Event(name="error", type="glimt.events.ErrorEvent")]
    public class Stage3D extends EventDispatcher {
        public function Stage3D();
        public native function get x():Number;
        public native function set x(value:Number):void;
        public native function get y():Number;
        public native function set y(value:Number):void;
        public native function get visible():Boolean;
        public native function set visible(value:Boolean):void;
        public native function get context3D():Context3D;
        public native function requestContext3D(context3DRenderMode:String = "auto", profile:String = "baseline"):void;
        // profiles is a Vector.<String>.
        public native function requestContext3DMatchingProfiles(profiles:Object):void;
    }
}
