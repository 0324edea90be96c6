// The laboratory's model: the domain, the chemical database, substance portions, vessel contents,
// vessels and the other bench models, and reaction steps. Portions, contents and vessels are
// script objects over the plain C++ model of app/CoreScript/model (their fields are accessors
// of the C++ objects); the domain owns that model and dies with it.
package {
    import glimt.utils.Dictionary;

    // The laboratory's world: portions by key, bench models by name, the settings, and the
    // reaction waiting to be shown.
    [native(cls="::lab::script::DomainClass", instance="::lab::script::DomainObject")]
    public class cDomain {
        public var cCore:Dictionary;
        public var cBox:Dictionary;
        public var cDbs:cDb;
        public var cCL:cCloudLab;
        public var cFmlBoxId:String;
        public var cFmlBoxIdD:*;
        public var sAtm:Array;
        public var sAtmPct:Array;
        public var sAtmN:Number;
        public var sIgnTemp:*;
        public var sFrzTemp:*;
        public var sExp:Boolean;
        public var sIgn:Boolean;
        public var sFml:Boolean;
        public var sKid:Boolean;
        public var sLeak:Boolean;
        public var sGlow:Boolean;
        public var sMgn:*;
        public var sAch:*;
        public var sSound:*;
        public var sAuto:*;
        public var sLeakSpd:*;
        public var sLb1:*;
        public var sLb2:*;
        public var sLbAry:*;
        public var sCol1:*;
        public var sCol2:*;
        public var sCol3:*;
        public var sCol4:*;
        public var sColDesk:*;
        public var sColPen:*;
        public var sColBack:*;
        public var sCircle:Number;
        public var sS:*;
        // The wrappers of the C++ portions and models the model holds, by the index the domain
        // keeps for each; a released portion's entry is null.
        private var _matters:Array;
        private var _models:Array;
        // The classes of the wrappers the domain makes: cMatter, cGroup, cDevice, cReaction,
        // cHeater, cStructure, cTube (set by the block's script initializer).
        private var _classes:Array;
        private static var _kinds:Array;
        public function cDomain(timeline:* = undefined, labType:* = undefined);
        public function get cCoreN():int;
        public function set cCoreN(v:int):void;
        public function get cSpeed():Number;
        public function set cSpeed(v:Number):void;
        public function get sTemp():Number;
        public function set sTemp(v:Number):void;
        public function get sFilter():*;
        public function set sFilter(v:*):void;
        public function get LabType():Number;
        public function set LabType(v:Number):void;
        public function cCreatMatter(name:String, mass:Number, temp:Number):String;
        public function cCreate(name:*, kind:*, group:* = undefined, type:* = undefined):void;
        public function cExist():void;
        public function cRemove(key:String):void;
        public function cRemove2(key:String):void;
        public function cData(model:*, key:*):*;
        public function cNoteFml(id:String, viewId:*):void;
        public function cFocus(flag:Boolean):void;
    }

    // The chemical database: substance and reaction records, the device table, the glyph
    // tables, equation text, the reaction lookup, and the user's stores.
    public class cDb {
        public var SDb:Dictionary;
        public var RDb:Dictionary;
        public var MDb:Object;
        public var MDbN:Number;
        public var cData:Dictionary;
        public var cCloudVersion:String;
        public var MSo:*;
        public var StarSo:*;
        public var CSo:*;
        public var CSor:*;
        public var CSv:*;
        public var cDm:cDomain;
        private var sbList:Dictionary;
        private var sbLists:Dictionary;
        public function cDb(domain:cDomain);
        public function cAddChem(record:Array, position:Number = 0):void;
        public function cAddReq(record:Array):void;
        public function cAddReaction(record:Array):void;
        public function cAddReqR(record:Array):void;
        public function cRead(portion:cMatter, mode:Number):Boolean;
        public function cLoad(key:String, property:String):*;
        public function iSb(formula:String):*;
        public function iSbs(formula:String):Number;
        public function iLoad():void;
        public function iGetFml(key:String, small:Boolean = false):String;
        public function cScan(what:*):String;
        public function cTry(m:cMatter, other:*, variant:uint = 0, group:cGroup = null, fire:Boolean = false,
            shock:Boolean = false):cReaction;
        public function cSaveStar(key:String, on:Boolean):void;
        public function cLoadStar():void;
        public function cSaveVersion(version:String):void;
        public function cLoadVersion():void;
        public function MSave():void;
        private function cCloudSave(key:String, record:Object):void;
        private function cCloudSaver(key:String, record:Object):void;
        private function cCloudLoad():void;
        private function cCloudLoadr():void;
        private function cReadSave():void;
    }

    // One portion of one substance in one vessel.
    [native(cls="::lab::script::MatterClass", instance="::lab::script::MatterObject")]
    public dynamic class cMatter extends Dictionary {
        public static var cDatabase:cDb;
        private var _d:cDomain;
        public function cMatter(name:String, mass:Number, temp:Number, domain:cDomain);
        public function get cNumber():Number;
        public function set cNumber(v:Number):void;
        public function get cMm():Number;
        public function set cMm(v:Number):void;
        public function get cMass():Number;
        public function set cMass(v:Number):void;
        public function get cVol():Number;
        public function set cVol(v:Number):void;
        public function get cDensity():Number;
        public function set cDensity(v:Number):void;
        public function get cBp():Number;
        public function set cBp(v:Number):void;
        public function get cMp():Number;
        public function set cMp(v:Number):void;
        public function get cSolu():Number;
        public function set cSolu(v:Number):void;
        public function get cDisHeat():Number;
        public function set cDisHeat(v:Number):void;
        public function get cH_C():Number;
        public function set cH_C(v:Number):void;
        public function get cH_R():Number;
        public function set cH_R(v:Number):void;
        public function get cTemp():Number;
        public function set cTemp(v:Number):void;
        public function get cState():Number;
        public function set cState(v:Number):void;
        public function get cStateInit():Number;
        public function set cStateInit(v:Number):void;
        public function get cPower():Number;
        public function set cPower(v:Number):void;
        public function get cEva():Number;
        public function set cEva(v:Number):void;
        public function get cMol():Number;
        public function set cMol(v:Number):void;
        public function get cMolar():Number;
        public function set cMolar(v:Number):void;
        public function get cKH():Number;
        public function set cKH(v:Number):void;
        public function get cKOH():Number;
        public function set cKOH(v:Number):void;
        public function get cMH():Number;
        public function set cMH(v:Number):void;
        public function get cMOH():Number;
        public function set cMOH(v:Number):void;
        public function get cColor():Number;
        public function set cColor(v:Number):void;
        public function get cSoluColor():Number;
        public function set cSoluColor(v:Number):void;
        public function get cAlp4():Number;
        public function set cAlp4(v:Number):void;
        public function get cAlp():Number;
        public function set cAlp(v:Number):void;
        public function get cAlp2():Number;
        public function set cAlp2(v:Number):void;
        public function get cPtn1():Number;
        public function set cPtn1(v:Number):void;
        public function get cPtn2():Number;
        public function set cPtn2(v:Number):void;
        public function get cDepth():Number;
        public function set cDepth(v:Number):void;
        public function get cAppx():Number;
        public function set cAppx(v:Number):void;
        public function get cBubbleT():Number;
        public function set cBubbleT(v:Number):void;
        public function get cPrecColor():Number;
        public function set cPrecColor(v:Number):void;
        public function get cMistColor():Number;
        public function set cMistColor(v:Number):void;
        public function get cIgnCol():Number;
        public function set cIgnCol(v:Number):void;
        public function get cIgnAlp():Number;
        public function set cIgnAlp(v:Number):void;
        public function get cLife():Boolean;
        public function set cLife(v:Boolean):void;
        public function get cNew():Boolean;
        public function set cNew(v:Boolean):void;
        public function get cIsSolu():Boolean;
        public function set cIsSolu(v:Boolean):void;
        public function get cIsSurf():Boolean;
        public function set cIsSurf(v:Boolean):void;
        public function get cIsMix():Boolean;
        public function set cIsMix(v:Boolean):void;
        public function get cMix():Boolean;
        public function set cMix(v:Boolean):void;
        public function get cBubbleD():Boolean;
        public function set cBubbleD(v:Boolean):void;
        public function get cPrec():Boolean;
        public function set cPrec(v:Boolean):void;
        public function get cMist():Boolean;
        public function set cMist(v:Boolean):void;
        public function get cSmokeD():Boolean;
        public function set cSmokeD(v:Boolean):void;
        public function get cIsIgn():Boolean;
        public function set cIsIgn(v:Boolean):void;
        public function get cName():String;
        public function set cName(v:String):void;
        public function get cRName():String;
        public function set cRName(v:String):void;
        public function get cSign():String;
        public function set cSign(v:String):void;
        public function get cG():cGroup;
        public function get cFather():cDomain;
        public function cInit(name:String, mass:Number, temp:Number):void;
        public function cExist(group:cGroup):void;
        public function cFlow(value:*, kind:*):void;
        public function cPreFlow(amount:*, kind:*, other:*):void;
        public function cInitState():void;
        public function cSetState():void;
        public function cDie():void;
        public function Dispose():void;
        public function cAllReturn():String;
        public function cSignReturn():String;
        public function cDoPrec(on:Boolean, colour:Number):void;
        public function cDoMist(on:Boolean, colour:Number):void;
        public function cDoBubble(on:Boolean):void;
        public function cBeBubble(rate:Number):void;
    }

    // The contents of one vessel: a stack of portions from the top (index 0) down.
    [native(cls="::lab::script::GroupClass", instance="::lab::script::GroupObject")]
    public class cGroup {
        public static var cDatabase:cDb;
        private var _d:cDomain;
        private var _stack:Array;
        public function cGroup(domain:cDomain);
        public function get cAppx():Number;
        public function set cAppx(v:Number):void;
        public function get cMaxTemp():Number;
        public function set cMaxTemp(v:Number):void;
        public function get cMixSpeed():Number;
        public function set cMixSpeed(v:Number):void;
        public function get cBurnEng():Number;
        public function set cBurnEng(v:Number):void;
        public function get cNumber():Number;
        public function set cNumber(v:Number):void;
        public function get cLife():Boolean;
        public function set cLife(v:Boolean):void;
        public function get cIsMix():Boolean;
        public function set cIsMix(v:Boolean):void;
        public function get cIsPour():Boolean;
        public function set cIsPour(v:Boolean):void;
        public function get cFire():Boolean;
        public function set cFire(v:Boolean):void;
        public function get cIsExp():Boolean;
        public function set cIsExp(v:Boolean):void;
        public function get cIsGExp():Boolean;
        public function set cIsGExp(v:Boolean):void;
        public function get cIsEle():Boolean;
        public function set cIsEle(v:Boolean):void;
        public function get cIsBB():Boolean;
        public function set cIsBB(v:Boolean):void;
        public function get cIsE1():Boolean;
        public function set cIsE1(v:Boolean):void;
        public function get cIsDet():Boolean;
        public function set cIsDet(v:Boolean):void;
        public function get cIsLDet():Boolean;
        public function set cIsLDet(v:Boolean):void;
        public function get cName():String;
        public function set cName(v:String):void;
        public function get cTotalVol():Number;
        public function get cTotalMVol():Number;
        public function get cTotalLVol():Number;
        public function get cStack():Array;
        public function get cStackShow():Array;
        public function get cFather():cDomain;
        public function get cDv():cDevice;
        public function cExist():void;
        public function cAddSub(portion:cMatter, position:Number, isNew:Boolean = false):void;
        public function cAddSubAll():void;
        public function cClear():void;
        public function Dispose(key:String):void;
        public function cMix(on:Boolean):void;
        public function cStopMix():void;
        public function cG():Array;
        public function cGetTotalVol():Number;
        public function cGetTotalMVol():Number;
        public function cGetTotalLVol():Number;
        public function cGetTemp():Number;
        public function cGetMaxDepth():Number;
        public function cGetNumberDepth(depth:Number):Number;
        public function cGetSubAt(depth:Number):Array;
        public function cGetWater():*;
        public function cGetWaterMass():Number;
        public function cHasSub(name:String):Boolean;
        public function cGetSolVol():Number;
        public function cGetpH():Number;
        public function cShow(index:Number, field:String):*;
        public function cPopSubAt(depth:Number, volume:Number):void;
        public function cPopLiquid(volume:Number):void;
        public function cPopSubAtPct(depth:Number, fraction:Number):Array;
        public function cHeat(temperature:Number, depth:Number):void;
    }

    // A vessel: its contents, atmosphere, spilling, links, heating and cooling.
    [native(cls="::lab::script::DeviceClass", instance="::lab::script::DeviceObject")]
    public class cDevice {
        public var iDv:*;
        private var _d:cDomain;
        public function cDevice(contents:cGroup, type:*, domain:*);
        public function get cNumber():Number;
        public function set cNumber(v:Number):void;
        public function get cTemp():Number;
        public function set cTemp(v:Number):void;
        public function get cVol():Number;
        public function set cVol(v:Number):void;
        public function get cMaxTemp():Number;
        public function set cMaxTemp(v:Number):void;
        public function get cAppx():Number;
        public function set cAppx(v:Number):void;
        public function get cLife():Boolean;
        public function set cLife(v:Boolean):void;
        public function get cLid():Boolean;
        public function set cLid(v:Boolean):void;
        public function get cIsLeak():Boolean;
        public function set cIsLeak(v:Boolean):void;
        public function get cName():String;
        public function set cName(v:String):void;
        public function get cKind():String;
        public function set cKind(v:String):void;
        public function get cType():String;
        public function set cType(v:String):void;
        public function get cAtm():Array;
        public function get cAtmPct():Array;
        public function get cMt():cGroup;
        public function cExist():void;
        public function cGetTemp():Number;
        public function cGetpH():Number;
        public function cMix(on:Boolean):void;
        public function cClear():void;
        public function cContain(contents:cGroup):void;
        public function cHeat(temperature:Number):void;
        public function cCool():void;
        public function cLink(other:cDevice):Number;
        public function cHasLink(view:*):Boolean;
        public function cDisLink(index:*):void;
    }

    // The models of heaters, stands and tripods, and tubes: a name, a type and a life.
    public class cHeater {
        public var cName:String;
        public var cNumber:Number;
        public var cType:String;
        public var cKind:String;
        public var cLife:Boolean;
        public function cHeater(type:*, domain:*);
        public function cExist():void;
    }
    public class cStructure {
        public var cName:String;
        public var cNumber:Number;
        public var cType:String;
        public var cKind:String;
        public var cLife:Boolean;
        public function cStructure(type:*, domain:*);
        public function cExist():void;
    }
    public class cTube {
        public var cName:String;
        public var cNumber:Number;
        public var cType:String;
        public var cKind:String;
        public var cLife:Boolean;
        public function cTube(type:*, domain:*);
        public function cExist():void;
    }

    // One step of a reaction: the reactant portions and coefficients, the products, the speed,
    // heat and effect.
    public class cReaction {
        public var cS:Array;
        public var cN:Array;
        public var cSP:Array;
        public var cNP:Array;
        public var cSpeed:Number;
        public var cHR:Number;
        public var cId:String;
        public var cTp:String;
        public var cExp:Boolean;
        public var cGExp:Boolean;
        public var cDet:Boolean;
        public var cLDet:Boolean;
        public var cIgn:Boolean;
        public var cE1:Boolean;
        public var cEle:Boolean;
        public var cBB:Boolean;
        public var cIgnCol:Number;
        public var cIgnAlp:Number;
        public function cReaction(first:cMatter, second:*, rec:Object, id:String);
    }
}
