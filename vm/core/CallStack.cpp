/*
 * Keeps the running calls as a chain of entries hanging from the core's top pointer and turns a
 * snapshot of it into stack trace text. link pushes an entry and exit restores the one below,
 * which is right only while entries leave in reverse order. capture copies the fields out, because
 * the entries die with their native frames, and format renders the copy later.
 */
#include "vm/core/CallStack.h"

#include "gc/GC.h"
#include "vm/core/AvmCore.h"
#include "vm/core/MethodInfo.h"
#include "vm/core/PoolObject.h"
#include "vm/core/PrintWriter.h"
#include "vm/core/String.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string_view>

namespace pondrak {

CallStackNode::CallStackNode(AvmCore* core, MethodEnv* env)
    : env(env)
    , info(env ? env->method() : nullptr)
{
    link(core);
}

CallStackNode::CallStackNode(MethodInfo* info)
    : info(info)
{
}

CallStackNode::CallStackNode(AvmCore* core, String* fakeName)
    : fakeName(fakeName)
{
    // Names that were never interned are not worth an entry: nothing can ask for them.
    if (fakeName)
        link(core);
}

String* CallStackNode::findFakeFrameName(AvmCore* core, const char* name)
{
    if (!core->gc()->allocationSampler())
        return nullptr;
    return core->findStringUTF8(reinterpret_cast<const uint8_t*>(name), int32_t(std::strlen(name)));
}

PseudoFrame::PseudoFrame(AvmCore* core, const char* name)
{
    // The node is built in raw storage, so its destructor does not run by itself; leave() does the
    // unlinking.
    if (String* interned = CallStackNode::findFakeFrameName(core, name))
        m_node = new (m_storage) CallStackNode(core, interned);
}

void PseudoFrame::leave()
{
    if (m_node)
        m_node->exit();
    m_node = nullptr;
}

void CallStackNode::link(AvmCore* owner)
{
    core = owner;
    next = owner->callStackTop();
    depth = next ? next->depth + 1 : 1;
    owner->setCallStackTop(this);
}

bool CallStackNode::exit()
{
    // A null core marks an unlinked entry. The destructor can therefore follow an explicit exit
    // without popping an entry twice.
    if (!core)
        return false;
    core->setCallStackTop(next);
    next = nullptr;
    core = nullptr;
    depth = 0;
    return true;
}

StackTrace StackTrace::capture(AvmCore* core)
{
    StackTrace trace;
    for (CallStackNode* node = core->callStackTop(); node; node = node->next)
        trace.addElement({ node->info, node->line, node->fakeName, node->sourceFile });
    return trace;
}

void StackTrace::renderFileName(const char* text, int32_t length, std::vector<char>& out)
{
    std::string_view view(text, static_cast<size_t>(length));
    char separator = view.find('\\') != std::string_view::npos ? '\\' : '/';
    out.clear();
    char previous = 0;
    for (char c : view) {
        // previous is the last input character, not the last one written. "/src;a/b;;C.as" gives
        // "/src/a/b/C.as": the first two semicolons become slashes and the third is dropped
        // because it follows a semicolon.
        if (c == ';') {
            if (previous != '/' && previous != '\\' && previous != ';')
                out.push_back(separator);
        } else {
            out.push_back(c);
        }
        previous = c;
    }
}

String* StackTrace::format(AvmCore* core)
{
    if (m_text)
        return m_text;
    StringBuilder builder(core);
    // The limit counts elements, not lines: an entry without a method among the first 64 uses up a
    // place although it prints nothing.
    int32_t shown = std::min<int32_t>(static_cast<int32_t>(m_elements.size()), kMaxPrintedElements);
    std::vector<char> fileName;
    for (int32_t k = 0; k < shown; ++k) {
        const Element& element = m_elements[k];
        if (!element.info)
            continue;
        if (k > 0)
            builder.writeChar('\n');
        builder.writeCString("\tat ");
        element.info->printName(builder);
        if (element.sourceFile) {
            StringBuilder file(core);
            file.writeString(element.sourceFile);
            renderFileName(file.text(), file.length(), fileName);
            builder.writeChar('[')
                .writeBytes(fileName.data(), fileName.size())
                .writeChar(':')
                .writeInt(element.line)
                .writeChar(']');
        }
    }
    m_text = builder.toString();
    return m_text;
}

} // namespace pondrak
