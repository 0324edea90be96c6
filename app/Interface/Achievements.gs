// The laboratory's achievement book.
package {
    import glimt.utils.Dictionary;

    // Goals reached by discovering formulas and chemicals, producing products and seeing kinds
    // of reaction; each is worth points. The book is kept in the local shared object
    // "Alembrix_ach" and read back when made.
    public class iAch {
        public var ConfigSo:*;
        public var iAchChart:Dictionary;
        public var iAchUn:Dictionary;
        public var iAchUnf:Number;
        public var iAchUnc:Number;
        public var iAchNum:Number;
        public var iAchCnt:Number;
        public var total:Number;
        public var pP:*;
        public function iAch(pPan:*);
        public function iAchInit():void;
        private function iAchAdd(id:String, title:String, pt:Number):void;
        public function iUnAch(name:String, type:String):void;
        public function iTryAch(id:String):void;
        public function iGetAch(id:String):void;
        public function iAchSave():void;
        public function iAchLoad():void;
    }
}
