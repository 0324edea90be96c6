#include "vm/core/ErrorMessages.h"

namespace pondrak {

// Every message of the VM, in ascending order of number.
#define PONDRAK_ERROR_MESSAGES(M)                                                                                      \
    M(1000, "The system is out of memory.")                                                                            \
    M(1001, "The method %1 is not implemented.")                                                                       \
    M(1002,                                                                                                            \
        "Number.toPrecision has a range of 1 to 21. Number.toFixed and Number.toExponential have a range of 0 to "     \
        "20. Specified value is not within expected range.")                                                           \
    M(1003, "The radix argument must be between 2 and 36; got %1.")                                                    \
    M(1004, "Method %1 was invoked on an incompatible object.")                                                        \
    M(1005, "Array index is not a positive integer (%1).")                                                             \
    M(1006, "%1 is not a function.")                                                                                   \
    M(1007, "Instantiation attempted on a non-constructor.")                                                           \
    M(1008, "%1 is ambiguous; Found more than one matching binding.")                                                  \
    M(1009, "Cannot access a property or method of a null object reference.")                                          \
    M(1010, "A term is undefined and has no properties.")                                                              \
    M(1011, "Method %1 contained illegal opcode %2 at offset %3.")                                                     \
    M(1012, "The last instruction exceeded code size.")                                                                \
    M(1013, "Cannot call OP_findproperty when scopeDepth is 0.")                                                       \
    M(1014, "Class %1 could not be found.")                                                                            \
    M(1015, "Method %1 cannot set default xml namespace")                                                              \
    M(1016, "Descendants operator (..) not supported on type %1.")                                                     \
    M(1017, "Scope stack overflow occurred.")                                                                          \
    M(1018, "Scope stack underflow occurred.")                                                                         \
    M(1019, "Getscopeobject %1 is out of bounds.")                                                                     \
    M(1020, "Code cannot fall off the end of a method.")                                                               \
    M(1021, "At least one branch target was not on a valid instruction in the method.")                                \
    M(1022, "Type void may only be used as a function return type.")                                                   \
    M(1023, "Stack overflow occurred.")                                                                                \
    M(1024, "Stack underflow occurred.")                                                                               \
    M(1025, "An invalid register %1 was accessed.")                                                                    \
    M(1026, "Slot %1 exceeds slotCount=%2 of %3.")                                                                     \
    M(1027, "Method_info %1 exceeds method_count=%2.")                                                                 \
    M(1028, "Disp_id %1 exceeds max_disp_id=%2 of %3.")                                                                \
    M(1029, "Disp_id %1 is undefined on %2.")                                                                          \
    M(1030, "Stack depth is unbalanced. %1 != %2.")                                                                    \
    M(1031, "Scope depth is unbalanced. %1 != %2.")                                                                    \
    M(1032, "Cpool index %1 is out of range %2.")                                                                      \
    M(1033, "Cpool entry %1 is wrong type.")                                                                           \
    M(1034, "Type Coercion failed: cannot convert %1 to %2.")                                                          \
    M(1035, "Illegal super expression found in method %1.")                                                            \
    M(1037, "Cannot assign to a method %1 on %2.")                                                                     \
    M(1038, "%1 is already defined.")                                                                                  \
    M(1039, "Cannot verify method until it is referenced.")                                                            \
    M(1040, "The right-hand side of instanceof must be a class or function.")                                          \
    M(1041, "The right-hand side of operator must be a class.")                                                        \
    M(1042, "Not an ABC file.  major_version=%1 minor_version=%2.")                                                    \
    M(1043, "Invalid code_length=%1.")                                                                                 \
    M(1044, "MethodInfo-%1 unsupported flags=%2.")                                                                     \
    M(1045, "Unsupported traits kind=%1.")                                                                             \
    M(1046, "MethodInfo-%1 referenced before definition.")                                                             \
    M(1047, "No entry point was found.")                                                                               \
    M(1049, "Prototype objects must be vanilla Objects.")                                                              \
    M(1050, "Cannot convert %1 to primitive.")                                                                         \
    M(1051, "Illegal early binding access to %1.")                                                                     \
    M(1052, "Invalid URI passed to %1 function.")                                                                      \
    M(1053, "Illegal override of %1 in %2.")                                                                           \
    M(1054, "Illegal range or target offsets in exception handler.")                                                   \
    M(1056, "Cannot create property %1 on %2.")                                                                        \
    M(1057, "%1 can only contain methods.")                                                                            \
    M(1058, "Illegal operand type: %1 must be %2.")                                                                    \
    M(1059, "ClassInfo-%1 is referenced before definition.")                                                           \
    M(1060, "ClassInfo %1 exceeds class_count=%2.")                                                                    \
    M(1061, "The value %1 cannot be converted to %2 without losing precision.")                                        \
    M(1063, "Argument count mismatch on %1. Expected %2, got %3.")                                                     \
    M(1064, "Cannot call method %1 as constructor.")                                                                   \
    M(1065, "Variable %1 is not defined.")                                                                             \
    M(1066, "The form function('function body') is not supported.")                                                    \
    M(1067, "Native method %1 has illegal method body.")                                                               \
    M(1068, "%1 and %2 cannot be reconciled.")                                                                         \
    M(1069, "Property %1 not found on %2 and there is no default value.")                                              \
    M(1070, "Method %1 not found on %2")                                                                               \
    M(1071, "Function %1 has already been bound to %2.")                                                               \
    M(1072, "Disp_id 0 is illegal.")                                                                                   \
    M(1073, "Non-override method %1 replaced because of duplicate disp_id %2.")                                        \
    M(1074, "Illegal write to read-only property %1 on %2.")                                                           \
    M(1075, "Math is not a function.")                                                                                 \
    M(1076, "Math is not a constructor.")                                                                              \
    M(1077, "Illegal read of write-only property %1 on %2.")                                                           \
    M(1078, "Illegal opcode/multiname combination: %1<%2>.")                                                           \
    M(1079, "Native methods are not allowed in loaded code.")                                                          \
    M(1080, "Illegal value for namespace.")                                                                            \
    M(1081, "Property %1 not found on %2 and there is no default value.")                                              \
    M(1082, "No default namespace has been set.")                                                                      \
    M(1083, "The prefix \"%1\" for element \"%2\" is not bound.")                                                      \
    M(1084, "Element or attribute (\"%1\") does not match QName production: QName::=(NCName':')?NCName.")              \
    M(1085, "The element type \"%1\" must be terminated by the matching end-tag \"</%2>\".")                           \
    M(1086, "The %1 method only works on lists containing one item.")                                                  \
    M(1087, "Assignment to indexed XML is not allowed.")                                                               \
    M(1088, "The markup in the document following the root element must be well-formed.")                              \
    M(1089, "Assignment to lists with more than one item is not supported.")                                           \
    M(1090, "XML parser failure: element is malformed.")                                                               \
    M(1091, "XML parser failure: Unterminated CDATA section.")                                                         \
    M(1092, "XML parser failure: Unterminated XML declaration.")                                                       \
    M(1093, "XML parser failure: Unterminated DOCTYPE declaration.")                                                   \
    M(1094, "XML parser failure: Unterminated comment.")                                                               \
    M(1095, "XML parser failure: Unterminated attribute.")                                                             \
    M(1096, "XML parser failure: Unterminated element.")                                                               \
    M(1097, "XML parser failure: Unterminated processing instruction.")                                                \
    M(1098, "Illegal prefix %1 for no namespace.")                                                                     \
    M(1100, "Cannot supply flags when constructing one RegExp from another.")                                          \
    M(1101, "Cannot verify method %1 with unknown scope.")                                                             \
    M(1102, "Illegal default value for type %1.")                                                                      \
    M(1103, "Class %1 cannot extend final base class.")                                                                \
    M(1104, "Attribute \"%1\" was already specified for element \"%2\".")                                              \
    M(1107, "The ABC data is corrupt, attempt to read out of bounds.")                                                 \
    M(1108, "The OP_newclass opcode was used with the incorrect base class.")                                          \
    M(1109, "Attempt to directly call unbound function %1 from method %2.")                                            \
    M(1110, "%1 cannot extend %2.")                                                                                    \
    M(1111, "%1 cannot implement %2.")                                                                                 \
    M(1112, "Argument count mismatch on class coercion.  Expected 1, got %1.")                                         \
    M(1113, "OP_newactivation used in method without NEED_ACTIVATION flag.")                                           \
    M(1114, "OP_getglobalslot or OP_setglobalslot used with no global scope.")                                         \
    M(1115, "%1 is not a constructor.")                                                                                \
    M(1116, "second argument to Function.prototype.apply must be an array.")                                           \
    M(1117, "Invalid XML name: %1.")                                                                                   \
    M(1118, "Illegal cyclical loop between nodes.")                                                                    \
    M(1119, "Delete operator is not supported with operand of type %1.")                                               \
    M(1120, "Cannot delete property %1 on %2.")                                                                        \
    M(1121, "Method %1 has a duplicate method body.")                                                                  \
    M(1122, "Interface method %1 has illegal method body.")                                                            \
    M(1123, "Filter operator not supported on type %1.")                                                               \
    M(1124, "OP_hasnext2 requires object and index to be distinct registers.")                                         \
    M(1125, "The index %1 is out of range %2.")                                                                        \
    M(1126, "Cannot change the length of a fixed Vector.")                                                             \
    M(1127, "Type application attempted on a non-parameterized type.")                                                 \
    M(1128, "Incorrect number of type parameters for %1. Expected %2, got %3.")                                        \
    M(1129, "Cyclic structure cannot be converted to JSON string.")                                                    \
    M(1131, "Replacer argument to JSON stringifier must be an array or a two parameter function.")                     \
    M(1132, "Invalid JSON parse input.")                                                                               \
    M(1500, "Error occurred opening file %1.")                                                                         \
    M(1501, "Error occurred writing to file %1.")                                                                      \
    M(1502, "A script has executed for longer than the default timeout period of 15 seconds.")                         \
    M(1503, "A script failed to exit after 30 seconds and was terminated.")                                            \
    M(1504, "End of file.")                                                                                            \
    M(1505, "The string index %1 is out of bounds; must be in range %2 to %3.")                                        \
    M(1506, "The specified range is invalid.")                                                                         \
    M(1507, "Argument %1 cannot be null.")                                                                             \
    M(1508, "The value specified for argument %1 is invalid.")                                                         \
    M(1510, "When the callback argument is a method of a class, the optional this argument must be null.")             \
    M(1511, "Worker is already started.")                                                                              \
    M(1512, "Starting a worker that already failed is not supported.")                                                 \
    M(1513, "Worker has terminated.\"")                                                                                \
    M(1514, "unlock() with no preceding matching lock().")                                                             \
    M(1515, "Invalid condition timeout value: %1.")                                                                    \
    M(1516, "Condition cannot notify if associated mutex is not owned.")                                               \
    M(1517, "Condition cannot notifyAll if associated mutex is not owned.")                                            \
    M(1518, "Condition cannot wait if associated mutex is not owned.")                                                 \
    M(1519, "Condition cannot be initialized.")                                                                        \
    M(1520, "Mutex cannot be initialized.")                                                                            \
    M(1521, "Only the worker's parent may call start.")                                                                \
    M(2004, "One of the parameters is invalid.")                                                                       \
    M(2006, "The supplied index is out of bounds.")                                                                    \
    M(2007, "Parameter %1 must be non-null.")                                                                          \
    M(2008, "Parameter %1 must be one of the accepted values.")                                                        \
    M(2012, "%1 class cannot be instantiated.")                                                                        \
    M(2030, "End of file was encountered.")                                                                            \
    M(2058, "There was an error decompressing the data.")                                                              \
    M(2085, "Parameter %1 must be non-empty string.")                                                                  \
    M(2088, "The Proxy class does not implement getProperty. It must be overridden by a subclass.")                    \
    M(2089, "The Proxy class does not implement setProperty. It must be overridden by a subclass.")                    \
    M(2090, "The Proxy class does not implement callProperty. It must be overridden by a subclass.")                   \
    M(2091, "The Proxy class does not implement hasProperty. It must be overridden by a subclass.")                    \
    M(2092, "The Proxy class does not implement deleteProperty. It must be overridden by a subclass.")                 \
    M(2093, "The Proxy class does not implement getDescendants. It must be overridden by a subclass.")                 \
    M(2105, "The Proxy class does not implement nextNameIndex. It must be overridden by a subclass.")                  \
    M(2106, "The Proxy class does not implement nextName. It must be overridden by a subclass.")                       \
    M(2107, "The Proxy class does not implement nextValue. It must be overridden by a subclass.")                      \
    M(2108, "The value %1 is not a valid Array length.")                                                               \
    M(2173,                                                                                                            \
        "Unable to read object in stream.  The class %1 does not implement glimt.utils.IExternalizable but is "        \
        "aliased to an externalizable class.")                                                                         \
    M(3735, "This API cannot accept shared ByteArrays.")                                                               \
    M(3806, "A shared ByteArray cannot be resized while other workers share it.")                                      \
    M(3807, "The ByteArray must be shareable for this operation.")

namespace {

#define PONDRAK_MESSAGE_NUMBER(number, text) number,
constexpr int32_t s_numbers[] = { PONDRAK_ERROR_MESSAGES(PONDRAK_MESSAGE_NUMBER) };
#undef PONDRAK_MESSAGE_NUMBER

constexpr bool numbersAscend()
{
    for (size_t i = 1; i < sizeof(s_numbers) / sizeof(s_numbers[0]); i++) {
        if (s_numbers[i - 1] >= s_numbers[i])
            return false;
    }
    return true;
}
static_assert(sizeof(s_numbers) / sizeof(s_numbers[0]) == kErrorMessageCount, "one text per message number");
static_assert(numbersAscend(), "the binary search needs ascending numbers");

constexpr int32_t positionOf(int32_t number)
{
    for (int32_t i = 0; i < kErrorMessageCount; i++) {
        if (s_numbers[i] == number)
            return i;
    }
    return -1;
}

} // namespace

#define PONDRAK_MESSAGE_ENTRY(number, text) { number, positionOf(number) },
const ErrorMessageEntry kErrorMessageNumbers[kErrorMessageCount] = { PONDRAK_ERROR_MESSAGES(PONDRAK_MESSAGE_ENTRY) };
#undef PONDRAK_MESSAGE_ENTRY

#define PONDRAK_MESSAGE_TEXT(number, text) text,
const char* const kErrorMessageTexts[kErrorMessageLanguageCount][kErrorMessageCount] = {
    { PONDRAK_ERROR_MESSAGES(PONDRAK_MESSAGE_TEXT) },
};
#undef PONDRAK_MESSAGE_TEXT

const char* findErrorMessageUTF8(
    int32_t number, const ErrorMessageEntry* numbers, const char* const* texts, int32_t length)
{
    int32_t low = 0;
    int32_t high = length - 1;
    while (low <= high) {
        int32_t middle = (low + high) / 2;
        int32_t found = numbers[middle].number;
        if (found == number)
            return texts[numbers[middle].textIndex];
        if (found < number)
            low = middle + 1;
        else
            high = middle - 1;
    }
    return nullptr;
}

} // namespace pondrak
