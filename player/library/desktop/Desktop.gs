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

    // Hands one file promise to the player's side: the wrapper gives it closures of its private
    // methods, opens the promise's data source when asked and, for an asynchronous promise,
    // passes the source's events on. This desktop's player side takes nothing from them (it
    // only keeps the closures), so the wrapper's work is its calls on the promise and its
    // listening on the source.
    public class FilePromiseWrapper {
        private var _filePromise:IFilePromise;
        private var _dataSource:Object;
        private var _closures:Array;
        public function FilePromiseWrapper(filePromise:IFilePromise);
        [field("_filePromise")] public function get filePromise():IFilePromise;
        private function open():Object;
        private function close():void;
        private function reportError(e:Object):void;
        private function relativePath():String;
        private function isAsync():Boolean;
        private function onDataSourceEvent(e:Object):void;
        private function onDataSourceProgress(e:Object):void;
        private function onDataSourceIOError(e:Object):void;
        private function onDataSourceSecurityError(e:Object):void;
        private function onHTTPStatus(e:Object):void;
    }
}
