package glimt.display {
    import glimt.events.EventDispatcher;
    import glimt.geom.Matrix;
    import glimt.geom.Point;
    import glimt.geom.Rectangle;
    import glimt.geom.Transform;
    import glimt.geom.Vector3D;
    import glimt.text.TextSnapshot;

    // What BitmapData.draw accepts: display objects and bitmap data.
    public interface IBitmapDrawable {
    }

    // The display state lives in private fields until the objects wrap display-list nodes.
    public class DisplayObject extends EventDispatcher implements IBitmapDrawable {
        private var _parent:DisplayObjectContainer;
        private var _name:String;
        private var _x:Number = 0;
        private var _y:Number = 0;
        private var _scaleX:Number = 1;
        private var _scaleY:Number = 1;
        private var _rotation:Number = 0;
        private var _alpha:Number = 1;
        private var _visible:Boolean = true;
        private var _mask:DisplayObject;
        private var _scrollRect:Rectangle;
        private var _blendShader:Shader;
        public function DisplayObject();
        public function get stage():Stage;
        public function get parent():DisplayObjectContainer;
        public function get root():DisplayObject;
        public function get name():String;
        public function set name(value:String):void;
        public function get x():Number;
        public function set x(value:Number):void;
        public function get y():Number;
        public function set y(value:Number):void;
        public function get scaleX():Number;
        public function set scaleX(value:Number):void;
        public function get scaleY():Number;
        public function set scaleY(value:Number):void;
        public function get rotation():Number;
        public function set rotation(value:Number):void;
        public function get alpha():Number;
        public function set alpha(value:Number):void;
        public function get visible():Boolean;
        public function set visible(value:Boolean):void;
        public function get loaderInfo():LoaderInfo;
        public function get width():Number;
        public function set width(value:Number):void;
        public function get height():Number;
        public function set height(value:Number):void;
        public function get mask():DisplayObject;
        public function set mask(value:DisplayObject):void;
        public function get blendMode():String;
        public function set blendMode(value:String):void;
        public function set blendShader(value:Shader):void;
        public function get cacheAsBitmap():Boolean;
        public function set cacheAsBitmap(value:Boolean):void;
        public function get opaqueBackground():Object;
        public function set opaqueBackground(value:Object):void;
        public function get scrollRect():Rectangle;
        public function set scrollRect(value:Rectangle):void;
        public function get scale9Grid():Rectangle;
        public function set scale9Grid(value:Rectangle):void;
        public function get filters():Array;
        public function set filters(value:Array):void;
        public function get transform():Transform;
        public function set transform(value:Transform):void;
        public function get z():Number;
        public function set z(value:Number):void;
        public function get scaleZ():Number;
        public function set scaleZ(value:Number):void;
        public function get rotationX():Number;
        public function set rotationX(value:Number):void;
        public function get rotationY():Number;
        public function set rotationY(value:Number):void;
        public function get rotationZ():Number;
        public function set rotationZ(value:Number):void;
        public function local3DToGlobal(point3d:Vector3D):Point;
        public function globalToLocal3D(point:Point):Vector3D;
        private var _metaData:Object;
        public function get metaData():Object;
        public function set metaData(value:Object):void;
        // Kept as given, for assistive technology.
        private var _accessibilityProperties:Object;
        public function get accessibilityProperties():Object;
        [field("_accessibilityProperties")] public function set accessibilityProperties(value:Object):void;
        // The matrix a cached surface is drawn with (null: the object's own), kept in whole
        // twips of translation; a matrix that cannot be inverted is refused.
        private var _cacheAsBitmapMatrix:Matrix;
        public function get cacheAsBitmapMatrix():Matrix;
        public function set cacheAsBitmapMatrix(value:Matrix):void;
        // Points and bounds between spaces, and hit tests.
        public function localToGlobal(point:Point):Point;
        public function globalToLocal(point:Point):Point;
        public function getBounds(targetCoordinateSpace:DisplayObject):Rectangle;
        public function getRect(targetCoordinateSpace:DisplayObject):Rectangle;
        public function hitTestPoint(x:Number, y:Number, shapeFlag:Boolean = false):Boolean;
        public function hitTestObject(obj:DisplayObject):Boolean;
        // The pointer's position in this object's space, in pixels.
        public function get mouseX():Number;
        public function get mouseY():Number;
    }

    public class InteractiveObject extends DisplayObject {
        public function InteractiveObject();
        public function get mouseEnabled():Boolean;
        public function set mouseEnabled(value:Boolean):void;
        public function get doubleClickEnabled():Boolean;
        public function set doubleClickEnabled(value:Boolean):void;
        // Tab order and the focus rectangle, kept on the object's display-list node.
        public function get tabEnabled():Boolean;
        public function set tabEnabled(value:Boolean):void;
        public function get tabIndex():int;
        public function set tabIndex(value:int):void;
        public function get focusRect():Object;
        public function set focusRect(value:Object):void;
        // The on-screen keyboard of a touch screen (none on a desktop, unless the host sets up a
        // keyboard area): whether the object wants one when it takes the focus, the part of it
        // the keyboard must leave visible (its bounds when null), the keyboard's kind, and a
        // request to raise it now.
        private var _needsSoftKeyboard:Boolean;
        private var _softKeyboardInputAreaOfInterest:Rectangle;
        [field("_needsSoftKeyboard")] public function get needsSoftKeyboard():Boolean;
        public function set needsSoftKeyboard(value:Boolean):void;
        [field("_softKeyboardInputAreaOfInterest")] public function get softKeyboardInputAreaOfInterest():Rectangle;
        [field("_softKeyboardInputAreaOfInterest")] public function set softKeyboardInputAreaOfInterest(value:Rectangle):void;
        public function get softKeyboard():String;
        public function set softKeyboard(value:String):void;
        public function requestSoftKeyboard():Boolean;
        // What a context menu with clipboard items asks: this object as the menu's owner; whether
        // it edits text; the text field under the pointer, its link at the event's stage point
        // and which clipboard commands apply to it; and a command ("cut", "copy", "paste",
        // "clear" or "selectAll") sent to the application as its edit menu would send it; the
        // caption of an item of that menu by its id.
        public function _setContextMenuOwner():void;
        public function _isRichTextEditor():Boolean;
        public function _getTextLinkAtMouse(event:Object):String;
        public function _textCanCut():Boolean;
        public function _textCanCopy():Boolean;
        public function _textCanPaste():Boolean;
        public function _textCanClear():Boolean;
        public function _doCommand(command:String):void;
        public function _getEditString(key:String):String;
    }

    public class DisplayObjectContainer extends InteractiveObject {
        private var _children:Array;
        public function DisplayObjectContainer();
        public function addChild(child:DisplayObject):DisplayObject;
        public function addChildAt(child:DisplayObject, index:int):DisplayObject;
        public function removeChild(child:DisplayObject):DisplayObject;
        public function removeChildAt(index:int):DisplayObject;
        public function removeChildren(beginIndex:int = 0, endIndex:int = 2147483647):void;
        public function get numChildren():int;
        public function getChildAt(index:int):DisplayObject;
        public function getChildIndex(child:DisplayObject):int;
        public function setChildIndex(child:DisplayObject, index:int):void;
        public function getChildByName(name:String):DisplayObject;
        public function contains(child:DisplayObject):Boolean;
        public function swapChildren(child1:DisplayObject, child2:DisplayObject):void;
        public function swapChildrenAt(index1:int, index2:int):void;
        public function get mouseChildren():Boolean;
        public function set mouseChildren(value:Boolean):void;
        // Whether the children take part in the tab order (kept on the node's binding).
        public function get tabChildren():Boolean;
        public function set tabChildren(value:Boolean):void;
        // Stops this container and every movie clip below it that the caller may reach.
        public function stopAllMovieClips():void;
        // What lies under a stage point.
        public function getObjectsUnderPoint(point:Point):Array;
        public function areInaccessibleObjectsUnderPoint(point:Point):Boolean;
        // The static text of the container's children, read now; null when it has none.
        public function get textSnapshot():TextSnapshot;
    }

    public class Sprite extends DisplayObjectContainer {
        private var _graphics:Graphics;
        public function Sprite();
        public function get graphics():Graphics;
        public function get buttonMode():Boolean;
        public function set buttonMode(value:Boolean):void;
        public function get useHandCursor():Boolean;
        public function set useHandCursor(value:Boolean):void;
        // The sprite whose shape stands for this one under the pointer; kept alive while it does.
        private var _hitArea:Sprite;
        [field("_hitArea")] public function get hitArea():Sprite;
        public function set hitArea(value:Sprite):void;
        // Dragging with the pointer (bounds in the parent's pixels), and what the sprite was
        // dropped on.
        public function startDrag(lockCenter:Boolean = false, bounds:Rectangle = null):void;
        public function stopDrag():void;
        public function startTouchDrag(touchPointID:int, lockCenter:Boolean = false, bounds:Rectangle = null):void;
        public function stopTouchDrag(touchPointID:int):void;
        public function get dropTarget():DisplayObject;
        // The sound transform of the sprite's timeline: sounds playing in it and in the
        // timelines inside it play under it.
        public function get soundTransform():Object;
        public function set soundTransform(value:Object):void;
    }

    // A clip made by a script has one frame; frame scripts are kept by frame index.
    public dynamic class MovieClip extends Sprite {
        private var _frameScripts:Array;
        private var _currentFrame:int;
        private var _totalFrames:int;
        private var _playing:Boolean;
        private var _pendingFrame:int;
        private var _pendingPlay:Boolean;
        private var _inFrameScript:Boolean;
        public function MovieClip();
        public function get currentFrame():int;
        public function get totalFrames():int;
        public function get framesLoaded():int;
        public function get isPlaying():Boolean;
        public function get currentLabel():String;
        public function get currentFrameLabel():String;
        public function play():void;
        public function stop():void;
        public function gotoAndPlay(frame:Object, scene:String = null):void;
        public function gotoAndStop(frame:Object, scene:String = null):void;
        public function nextFrame():void;
        public function prevFrame():void;
        public function addFrameScript(...rest):void;
        // The frame whose script the clip's timeline last ran, or -1.
        private var _scriptFrame:int;
        public function get currentLabels():Array;
        public function get scenes():Array;
        public function get currentScene():Scene;
        public function nextScene():void;
        public function prevScene():void;
    }

    // The settings a display list keeps live in private fields until the stage is bound to one.
    public class Stage extends DisplayObjectContainer {
        private var _color:uint;
        private var _quality:int;
        private var _flags:uint;
        private var _stageFocusRect:Boolean;
        private var _stageWidth:int;
        private var _stageHeight:int;
        private var _stageVideos:Object;
        private var _stage3Ds:Object;
        public function Stage();
        public function get frameRate():Number;
        public function set frameRate(value:Number):void;
        public function get color():uint;
        public function set color(value:uint):void;
        public function get quality():String;
        public function set quality(value:String):void;
        public function get align():String;
        public function set align(value:String):void;
        public function get scaleMode():String;
        public function set scaleMode(value:String):void;
        public function get focus():InteractiveObject;
        public function set focus(value:InteractiveObject):void;
        // "normal", "fullScreen" or "fullScreenInteractive", as the view shows the stage.
        public function get displayState():String;
        public function get nativeWindow():NativeWindow;
        public function set displayState(value:String):void;
        // The view's size in full screen, in pixels; the part of the stage that full screen shows
        // (null: all of it); whether the player lets content enter full screen.
        // The part of the stage the on-screen keyboard covers, in pixels; empty while none is up.
        public function get softKeyboardRect():Rectangle;
        public function get fullScreenWidth():uint;
        public function get fullScreenHeight():uint;
        public function get fullScreenSourceRect():Rectangle;
        public function set fullScreenSourceRect(value:Rectangle):void;
        public function get allowsFullScreen():Boolean;
        public function get allowsFullScreenInteractive():Boolean;
        // The view's orientation, the device's, and whether the view turns with the device.
        public static function get supportsOrientationChange():Boolean;
        public function get orientation():String;
        public function get deviceOrientation():String;
        public function get autoOrients():Boolean;
        public function set autoOrients(value:Boolean):void;
        public function get supportedOrientations():Array;
        public function setOrientation(newOrientation:String):void;
        public function setAspectRatio(newAspectRatio:String):void;
        public function get stageFocusRect():Boolean;
        public function set stageFocusRect(value:Boolean):void;
        public function get stageWidth():int;
        public function set stageWidth(value:int):void;
        public function get stageHeight():int;
        public function set stageHeight(value:int):void;
        public function get mouseLock():Boolean;
        public function set mouseLock(value:Boolean):void;
        [answer(null)] public function get colorCorrection():String;
        [answer] public function set colorCorrection(value:String):void;
        public function get colorCorrectionSupport():String;
        public function invalidate():void;
        // A Vector of StageVideo, one per video plane of the stage's view; a Vector of Stage3D
        // holding the view's one Stage3D (none in a worker).
        public function get stageVideos():Object;
        public function get stage3Ds():Object;
        // The display list's content scale and zoom.
        public function get contentsScaleFactor():Number;
        public function get browserZoomFactor():Number;
        // The view's vertical sync, as the view applies it.
        public function get vsyncEnabled():Boolean;
        public function set vsyncEnabled(value:Boolean):void;
        // The GPU context's description for the runtime maker's own movies, else null.
        public function get displayContextInfo():String;
        // Stored inverted: a stage the player makes starts with its fields cleared.
        private var _hidesDefaultContextMenu:Boolean;
        public function get showDefaultContextMenu():Boolean;
        public function set showDefaultContextMenu(value:Boolean):void;
    }
}
