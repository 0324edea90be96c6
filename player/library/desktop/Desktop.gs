package glimt.desktop {
    // A file whose bytes come later (dropped or handed over by another application): a Loader
    // reads it through the data input that open gives.
    public interface IFilePromise {
        // The data input (an IDataInput); an asynchronous promise's input is an event
        // dispatcher of "progress", "complete", "close" and "ioError".
        function open():Object;
        function close():void;
        // e is the error event that ended the reading.
        function reportError(e:Object):void;
        function get relativePath():String;
        function get isAsync():Boolean;
    }
}
