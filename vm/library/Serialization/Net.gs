// Class aliases of the object serialisation.
package glimt.net {
    [native("Toplevel::registerClassAlias")]
    public native function registerClassAlias(aliasName:String, classObject:Class):void;
    [native("Toplevel::getClassByAlias")]
    public native function getClassByAlias(aliasName:String):Class;
}
