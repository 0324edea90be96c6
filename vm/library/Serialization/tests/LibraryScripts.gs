// The library's test programs as one script, so that every function is a function of the
// entry script's global object: each class folder's tests keep their own part.
script include "../../Proxy/tests/ProxyScripts.gs";
script include "SerializationScripts.gs";
script include "../../JSON/tests/JSONScripts.gs";
script include "../../Dictionary/tests/DictionaryScripts.gs";
script include "../../DescribeType/tests/DescribeTypeScripts.gs";
script include "../../XML/tests/E4XScripts.gs";
script include "../../Vector/tests/VectorScripts.gs";
script include "../../Concurrent/tests/ConcurrentScripts.gs";
