// The lab report: a numbered account of what the user did on the bench, rendered in the
// laboratory's language and kept across runs in a local shared object.
package {
    // One recorded action with up to four arguments (each left undefined when not given).
    public class iReportQuery {
        public var iAction:String;
        public var a:*;
        public var b:*;
        public var c:*;
        public var d:*;
        public function iReportQuery(iAction:String, a:* = null, b:* = null, c:* = null, d:* = null);
    }

    // The report of the current bench: its recorded actions, the text carried over from an
    // earlier run, and the store they are kept in ("ReportSO3").
    public class iReport {
        public var dlist:Array;
        public var ddate:String;
        public var core:cDomain;
        public var lab:*;
        public var Step:*;
        public var StepStart:int;
        public var PlainTxt:*;
        public var MainTxt:String;
        public var ReportSo:*;
        public function iReport(core:cDomain, lab:*);
        public function NewAction(action:String, a:* = null, b:* = null, c:* = null, d:* = null):void;
        public function NewReport():void;
        public function load():void;
        public function save():void;
        public function DoReport():String;
        public function GetStep():String;
        public function DoReportLine(q:iReportQuery):String;
    }
}
