// The JPEG encoder of the lab's thumbnail: a bitmap as a baseline JFIF file.
package com.korva.images {
    import glimt.display.BitmapData;
    import glimt.utils.ByteArray;

    // One variable-length code: its low `len` bits of `val`, most significant first.
    public class BitString {
        public var len:int;
        public var val:int;
        public function BitString();
    }

    // The example tables scaled by the quality (1 to 100, 50 by default), no chroma
    // subsampling; each encode returns a new byte array holding the whole file.
    public class JPGEncoder {
        private var quality:Number;
        public function JPGEncoder(quality:Number = 50);
        public function encode(image:BitmapData):ByteArray;
    }
}
