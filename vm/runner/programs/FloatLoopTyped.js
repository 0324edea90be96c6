// The twin of FloatLoopTyped.gs is FloatLoop's own program: declared types change nothing in
// JavaScript. node FloatLoopTyped.js prints floats(1000); with "bench", floats(3000000) and the
// nanoseconds it took.
"use strict";

require("./FloatLoop.js");
