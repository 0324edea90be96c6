// The compiled methods of the statistics classes (NetStatistics.gs): the constructors store
// their arguments in the fields the getters read, and toString lists them as name=value pairs
// separated by spaces, each value in the VM's string form. NetStreamInfo lists its buffer
// lengths before its buffer byte lengths, the reverse of its constructor, and calls its round
// trip "srtt".

#include "abc/corelib.h"
#include "abc/playerlib.h"
#include "player/library/LibrarySupport.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/library/CoreClasses.h"
#include "vm/library/ScriptFields.h"

#include <initializer_list>
#include <iterator>
#include <string>

namespace pondrak::playerlib {

namespace {

// A statistic's name; the class keeps it in the private field of the name with "m_" before it.
using NetStatisticField = const char*;

// For example "byteCount" gives "m_byteCount". The string is returned by value, so its c_str() is
// valid only within the expression that calls this, which is how the helpers below use it.
std::string netStatisticFieldName(NetStatisticField label)
{
    return std::string("m_") + label;
}

// Constructor order.
const NetStatisticField kNetStreamInfoFields[] = {
    "currentBytesPerSecond",
    "byteCount",
    "maxBytesPerSecond",
    "audioBytesPerSecond",
    "audioByteCount",
    "videoBytesPerSecond",
    "videoByteCount",
    "dataBytesPerSecond",
    "dataByteCount",
    "playbackBytesPerSecond",
    "droppedFrames",
    "audioBufferByteLength",
    "videoBufferByteLength",
    "dataBufferByteLength",
    "audioBufferLength",
    "videoBufferLength",
    "dataBufferLength",
    "srtt",
    "audioLossRate",
    "videoLossRate",
    "metaData",
    "xmpData",
    "uri",
    "resourceName",
    "isLive",
};

// Printing order, as places in the constructor's: the buffer lengths come before the buffer
// byte lengths.
const size_t kNetStreamInfoTextOrder[] = { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 14, 15, 16, 11, 12, 13, 17, 18, 19, 20, 21,
    22, 23, 24 };
// Guards the lengths only. A place listed twice would still compile and print one field twice
// while dropping another, so a new field needs its own index here. As an example, the twelfth
// entry is 14 and prints audioBufferLength where the constructor has audioBufferByteLength.
static_assert(std::size(kNetStreamInfoTextOrder) == std::size(kNetStreamInfoFields));

// Each name serves both as the printed label and, with its prefix, as the private field. A change
// therefore alters the text and the field that is written and read. The order has to stay that of
// the constructor's arguments, since values are matched by position.
const NetStatisticField kNetStreamMulticastInfoFields[] = {
    "sendDataBytesPerSecond",
    "sendControlBytesPerSecond",
    "receiveDataBytesPerSecond",
    "receiveControlBytesPerSecond",
    "bytesPushedToPeers",
    "fragmentsPushedToPeers",
    "bytesRequestedByPeers",
    "fragmentsRequestedByPeers",
    "bytesPushedFromPeers",
    "fragmentsPushedFromPeers",
    "bytesRequestedFromPeers",
    "fragmentsRequestedFromPeers",
    "sendControlBytesPerSecondToServer",
    "receiveDataBytesPerSecondFromServer",
    "bytesReceivedFromServer",
    "fragmentsReceivedFromServer",
    "receiveDataBytesPerSecondFromIPMulticast",
    "bytesReceivedFromIPMulticast",
    "fragmentsReceivedFromIPMulticast",
};

// NetGroupObject::get_info passes its eight rates in this order too, so reordering the list means
// changing the constructor and the source of those rates with it.
const NetStatisticField kNetGroupInfoFields[] = {
    "postingSendDataBytesPerSecond",
    "postingSendControlBytesPerSecond",
    "postingReceiveDataBytesPerSecond",
    "postingReceiveControlBytesPerSecond",
    "routingSendBytesPerSecond",
    "routingReceiveBytesPerSecond",
    "objectReplicationSendBytesPerSecond",
    "objectReplicationReceiveBytesPerSecond",
};

// Both arrays share the template's count, so a value missing from or added to one of them fails to
// compile. That the values are in the right order is not checked.
template <size_t count>
void storeNetStatistics(ScriptObject* receiver, const NetStatisticField (&fields)[count], const Atom (&values)[count])
{
    for (size_t i = 0; i < count; ++i)
        setPrivateField(receiver, netStatisticFieldName(fields[i]).c_str(), values[i]);
}

// The fields of a class whose values are all numbers, from the constructor's arguments in order.
template <size_t count>
void storeNetNumbers(ScriptObject* receiver, const NetStatisticField (&fields)[count],
    std::initializer_list<double> numbers, MethodEnv* env)
{
    // The length of the number list is not tied to count. Callers must give exactly one number per
    // field, because the loop runs over the numbers and advances the field index alongside.
    AvmCore* core = env->toplevel()->core();
    size_t i = 0;
    for (double number : numbers)
        setPrivateField(receiver, netStatisticFieldName(fields[i++]).c_str(), core->doubleToAtom(number));
}

// name=value pairs separated by spaces, the fields taken in the order given (their own order
// without one).
template <size_t count>
String* netStatisticsText(ScriptObject* receiver, const NetStatisticField (&fields)[count], MethodEnv* env,
    const size_t* order = nullptr)
{
    AvmCore* core = env->toplevel()->core();
    String* text = core->newStringLatin1("");
    for (size_t i = 0; i < count; ++i) {
        // The order table changes only which field comes next; label and value are both taken from
        // the same entry, so they cannot drift apart.
        NetStatisticField label = fields[order ? order[i] : i];
        // The separating space goes in front of each pair but the first, so the text neither
        // starts nor ends with one, as in "currentBytesPerSecond=0 byteCount=1024".
        String* name = core->newStringLatin1(i ? " " : "");
        name = String::concatStrings(name, core->newStringLatin1(label));
        name = String::concatStrings(name, core->newStringLatin1("="));
        // The value is read back from the private field at the time of the call and converted by
        // the core, so numbers, strings, flags and arbitrary metadata values take the same path.
        text = String::concatStrings(text,
            String::concatStrings(name, core->atomToString(privateField(receiver, netStatisticFieldName(label).c_str()))));
    }
    return text;
}

} // namespace

// All four classes derive directly from Object.
void makeNetStatisticsClasses(ClassMaker& maker)
{
    ClassClosure* object = builtinClassOf(maker.env(), BuiltinClassId::Object);
    // NetStream.info, NetGroup.info and NetStream.multicastInfo make these.
    maker.make(classIndex_glimt_net_NetStreamInfo, object, api::display::ApiClass::NetStreamInfo);
    // The ApiClass argument is the key by which native code finds the class again, as
    // NetGroupObject::get_info does to construct its result.
    maker.make(classIndex_glimt_net_NetGroupInfo, object, api::display::ApiClass::NetGroupInfo);
    maker.make(classIndex_glimt_net_NetStreamMulticastInfo, object, api::display::ApiClass::NetStreamMulticastInfo);
    // Made without an ApiClass key, unlike the three above.
    maker.make(classIndex_glimt_net_NetStreamPlayTransitions, object);
}

// Takes numbers, atoms, strings and a flag, so it builds atoms itself and uses storeNetStatistics;
// the two classes that hold only numbers go through storeNetNumbers.
Atom glimt_net_NetStreamInfo_iinit(ScriptObject* receiver, double currentBytesPerSecond, double byteCount,
    double maxBytesPerSecond, double audioBytesPerSecond, double audioByteCount, double videoBytesPerSecond,
    double videoByteCount, double dataBytesPerSecond, double dataByteCount, double playbackBytesPerSecond,
    double droppedFrames, double audioBufferByteLength, double videoBufferByteLength, double dataBufferByteLength,
    double audioBufferLength, double videoBufferLength, double dataBufferLength, double srtt, double audioLossRate,
    double videoLossRate, Atom metaData, Atom xmpData, String* uri, String* resourceName, bool isLive, MethodEnv* env)
{
    AvmCore* core = env->toplevel()->core();
    // The entries must follow kNetStreamInfoFields exactly: values[11] is stored as
    // m_audioBufferByteLength whatever it holds, and two swapped numbers would go unnoticed. The
    // strings may be null and are then stored as the null atom, so the pointer is never
    // dereferenced in that case.
    const Atom values[] = {
        core->doubleToAtom(currentBytesPerSecond),
        core->doubleToAtom(byteCount),
        core->doubleToAtom(maxBytesPerSecond),
        core->doubleToAtom(audioBytesPerSecond),
        core->doubleToAtom(audioByteCount),
        core->doubleToAtom(videoBytesPerSecond),
        core->doubleToAtom(videoByteCount),
        core->doubleToAtom(dataBytesPerSecond),
        core->doubleToAtom(dataByteCount),
        core->doubleToAtom(playbackBytesPerSecond),
        core->doubleToAtom(droppedFrames),
        core->doubleToAtom(audioBufferByteLength),
        core->doubleToAtom(videoBufferByteLength),
        core->doubleToAtom(dataBufferByteLength),
        core->doubleToAtom(audioBufferLength),
        core->doubleToAtom(videoBufferLength),
        core->doubleToAtom(dataBufferLength),
        core->doubleToAtom(srtt),
        core->doubleToAtom(audioLossRate),
        core->doubleToAtom(videoLossRate),
        metaData,
        xmpData,
        uri ? uri->toAtom() : nullObjectAtom,
        resourceName ? resourceName->toAtom() : nullObjectAtom,
        isLive ? trueAtom : falseAtom,
    };
    storeNetStatistics(receiver, kNetStreamInfoFields, values);
    return undefinedAtom;
}

String* glimt_net_NetStreamInfo_toString(ScriptObject* receiver, MethodEnv* env)
{
    // The only one of the three texts that passes an order table, which moves the buffer lengths
    // ahead of the buffer byte lengths without touching how they are stored.
    return netStatisticsText(receiver, kNetStreamInfoFields, env, kNetStreamInfoTextOrder);
}

Atom glimt_net_NetStreamMulticastInfo_iinit(ScriptObject* receiver, double sendDataBytesPerSecond,
    double sendControlBytesPerSecond, double receiveDataBytesPerSecond, double receiveControlBytesPerSecond,
    double bytesPushedToPeers, double fragmentsPushedToPeers, double bytesRequestedByPeers,
    double fragmentsRequestedByPeers, double bytesPushedFromPeers, double fragmentsPushedFromPeers,
    double bytesRequestedFromPeers, double fragmentsRequestedFromPeers, double sendControlBytesPerSecondToServer,
    double receiveDataBytesPerSecondFromServer, double bytesReceivedFromServer, double fragmentsReceivedFromServer,
    double receiveDataBytesPerSecondFromIPMulticast, double bytesReceivedFromIPMulticast,
    double fragmentsReceivedFromIPMulticast, MethodEnv* env)
{
    // Nineteen numbers for nineteen fields, in the same order. Since nothing in storeNetNumbers
    // checks the count, an added statistic needs a parameter, an entry here and a name in
    // kNetStreamMulticastInfoFields together.
    storeNetNumbers(receiver, kNetStreamMulticastInfoFields,
        { sendDataBytesPerSecond, sendControlBytesPerSecond, receiveDataBytesPerSecond, receiveControlBytesPerSecond,
            bytesPushedToPeers, fragmentsPushedToPeers, bytesRequestedByPeers, fragmentsRequestedByPeers,
            bytesPushedFromPeers, fragmentsPushedFromPeers, bytesRequestedFromPeers, fragmentsRequestedFromPeers,
            sendControlBytesPerSecondToServer, receiveDataBytesPerSecondFromServer, bytesReceivedFromServer,
            fragmentsReceivedFromServer, receiveDataBytesPerSecondFromIPMulticast, bytesReceivedFromIPMulticast,
            fragmentsReceivedFromIPMulticast },
        env);
    return undefinedAtom;
}

String* glimt_net_NetStreamMulticastInfo_toString(ScriptObject* receiver, MethodEnv* env)
{
    // With no order table the pairs appear in constructor order, so the name list alone determines
    // the layout of this text.
    return netStatisticsText(receiver, kNetStreamMulticastInfoFields, env);
}

Atom glimt_net_NetGroupInfo_iinit(ScriptObject* receiver, double postingSendDataBytesPerSecond,
    double postingSendControlBytesPerSecond, double postingReceiveDataBytesPerSecond,
    double postingReceiveControlBytesPerSecond, double routingSendBytesPerSecond, double routingReceiveBytesPerSecond,
    double objectReplicationSendBytesPerSecond, double objectReplicationReceiveBytesPerSecond, MethodEnv* env)
{
    // Eight numbers for eight fields. The first argument becomes m_postingSendDataBytesPerSecond
    // and the last m_objectReplicationReceiveBytesPerSecond.
    storeNetNumbers(receiver, kNetGroupInfoFields,
        { postingSendDataBytesPerSecond, postingSendControlBytesPerSecond, postingReceiveDataBytesPerSecond,
            postingReceiveControlBytesPerSecond, routingSendBytesPerSecond, routingReceiveBytesPerSecond,
            objectReplicationSendBytesPerSecond, objectReplicationReceiveBytesPerSecond },
        env);
    return undefinedAtom;
}

String* glimt_net_NetGroupInfo_toString(ScriptObject* receiver, MethodEnv* env)
{
    // Prints the rates stored at construction. The object is a snapshot: later traffic shows only
    // in a new one from NetGroupObject::get_info.
    return netStatisticsText(receiver, kNetGroupInfoFields, env);
}

} // namespace pondrak::playerlib
