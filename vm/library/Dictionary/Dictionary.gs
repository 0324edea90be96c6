// Dictionary: a dynamic object keyed by identity, with optionally weak keys.
package glimt.utils {
    [native(cls="DictionaryClass", instance="DictionaryObject", methods="auto")]
    public dynamic class Dictionary {
        public function Dictionary(weakKeys:Boolean = false);
        private native function init(weakKeys:Boolean):void;

        closure function toJSON(k:String):*;
        static init;
    }
}
