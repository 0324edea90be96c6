// Parse and print round trips under the settings, the methods of XML and XMLList, QName
// values and the order of change notifications.

#include "E4XFixture.h"

#include "vm/core/ErrorCodes.h"
#include "vm/core/E4XNode.h"
#include "vm/core/Namespace.h"
#include "vm/core/PlainObject.h"
#include "vm/core/Traits.h"
#include "vm/library/Array/ArrayNatives.h"

#include <string>
#include <vector>

namespace pondrak::test {
namespace {

// Each text is parsed and printed under its own settings, and the result is then parsed and
// printed again under the same ones. The second pass must reproduce the first output, even where
// the first dropped a comment or turned a character reference into its character.
TEST_F(E4XTest, RoundTripsUnderTheSettings)
{
    // The Keep bits are the inverse of the class's ignore settings, so 0 means that comments,
    // instructions and blank text are dropped and the output is pretty printed with an indent of
    // 2.
    enum : uint32_t { KeepComments = 1, KeepInstructions = 2, KeepWhitespace = 4, Flat = 8, Indent4 = 16 };
    struct Case {
        const char* text;
        uint32_t settings;
        const char* printed;
    };
    // The whitespace pair shows the effect of one bit: "<a> <b/> </a>" keeps both blanks with
    // KeepWhitespace and prints as "<a><b/></a>" without it. The last case has no markup at all
    // and becomes a text node that prints as itself.
    const Case cases[] = {
        { "<a><b>t</b><c/></a>", 0, "<a>\n  <b>t</b>\n  <c/>\n</a>" },
        { "<a><b>t</b><c/></a>", Flat, "<a><b>t</b><c/></a>" },
        { "<a><b>t</b><c/></a>", Indent4, "<a>\n    <b>t</b>\n    <c/>\n</a>" },
        { "<a> <b/> </a>", Flat | KeepWhitespace, "<a> <b/> </a>" },
        { "<a> <b/> </a>", Flat, "<a><b/></a>" },
        { "<a><!--c--><b/></a>", Flat, "<a><b/></a>" },
        { "<a><!--c--><b/></a>", Flat | KeepComments, "<a><!--c--><b/></a>" },
        { "<a><?p x?><b/></a>", Flat, "<a><b/></a>" },
        { "<a><?p x?><b/></a>", Flat | KeepInstructions, "<a><?p x?><b/></a>" },
        { "<a b=\"&lt;&quot;&amp;\">&amp;&lt;&gt;</a>", Flat, "<a b=\"&lt;&quot;&amp;\">&amp;&lt;&gt;</a>" },
        { "<a><![CDATA[<x>]]></a>", Flat, "<a><![CDATA[<x>]]></a>" },
        { "<p:a xmlns:p=\"urn:p\"><p:b/></p:a>", Flat, "<p:a xmlns:p=\"urn:p\"><p:b/></p:a>" },
        { "<a xmlns=\"urn:d\"><b/></a>", Flat, "<a xmlns=\"urn:d\"><b/></a>" },
        { "<a>&#65;&#x42;</a>", Flat, "<a>AB</a>" },
        { "text", 0, "text" },
    };
    for (const Case& c : cases) {
        // The settings belong to the XML class and outlive a parse, so each case starts from the
        // defaults and then sets all five it depends on.
        xmlClass->resetSettings();
        xmlClass->set_ignoreComments(!(c.settings & KeepComments));
        xmlClass->set_ignoreProcessingInstructions(!(c.settings & KeepInstructions));
        xmlClass->set_ignoreWhitespace(!(c.settings & KeepWhitespace));
        xmlClass->set_prettyPrinting(!(c.settings & Flat));
        xmlClass->set_prettyIndent(c.settings & Indent4 ? 4 : 2);
        XMLObject* parsed = parse(c.text);
        // parse gives null after a raised error, so the test stops here before the pointer is
        // used.
        ASSERT_NE(parsed, nullptr) << c.text;
        std::string printed = print(parsed->toAtom());
        EXPECT_EQ(printed, c.printed) << c.text;
        keepForPython(printed);
        // What is printed parses back to the same text.
        EXPECT_EQ(print(parse(printed.c_str())->toAtom()), printed) << c.text;
    }
}

// One document holds every node kind the methods tell apart. Its root's children are, by index, 0
// the comment, 1 p:e, 2 e, 3 the instruction and 4 the text "w"; the paths and the expected
// childIndex of 2 rely on that order.
TEST_F(E4XTest, NavigationAndInformationMethods)
{
    xmlClass->set_prettyPrinting(false);
    xmlClass->set_ignoreComments(false);
    xmlClass->set_ignoreProcessingInstructions(false);
    XMLObject* root = parse("<r xmlns:p=\"urn:p\" a=\"1\"><!--c--><p:e>t</p:e><e>u<f/></e><?pi v?>w</r>");
    struct Case {
        const char* what;
        std::string actual;
        std::string expected;
    };
    // A name step gives a list even for a single match, so "[0]" is needed to get at the XML
    // object itself; atomToXML is for single values.
    XMLObject* e = atomToXML(path(root->toAtom(), "e/[0]"));
    XMLObject* text = atomToXML(path(root->toAtom(), "*/[4]"));
    ASSERT_NE(e, nullptr);
    ASSERT_NE(text, nullptr);
    // All calls run while this array is built, before the first comparison. A child printed on its
    // own repeats the namespace declarations in scope, which is why e shows xmlns:p although only
    // the root declares it. Booleans pass through to_string and read "1" or "0". A single XML
    // value acts as a list of one: index 0 is the value itself, so it is contained and enumerable,
    // while index 1 is not.
    const Case cases[] = {
        { "children", print(root->children()->toAtom()), "<!--c-->\n<p:e xmlns:p=\"urn:p\">t</p:e>\n<e xmlns:p=\"urn:p\">u<f/></e>\n<?pi v?>\nw" },
        { "elements", print(root->elements(str("*"))->toAtom()), "<p:e xmlns:p=\"urn:p\">t</p:e>\n<e xmlns:p=\"urn:p\">u<f/></e>" },
        { "elements(e)", print(root->elements(str("e"))->toAtom()), "<e xmlns:p=\"urn:p\">u<f/></e>" },
        { "comments", print(root->comments()->toAtom()), "<!--c-->" },
        { "processingInstructions", print(root->processingInstructions(str("*"))->toAtom()), "<?pi v?>" },
        { "processingInstructions(pi)", print(root->processingInstructions(str("pi"))->toAtom()), "<?pi v?>" },
        { "text", print(root->text()->toAtom()), "w" },
        { "child(1)", print(root->child(str("1"))->toAtom()), "<p:e xmlns:p=\"urn:p\">t</p:e>" },
        { "child(e)", print(root->child(str("e"))->toAtom()), "<e xmlns:p=\"urn:p\">u<f/></e>" },
        { "attribute(a)", print(root->attribute(str("a"))->toAtom()), "1" },
        { "attributes", print(root->attributes()->toAtom()), "1" },
        { "descendants(f)", print(root->descendants(str("f"))->toAtom()), "<f xmlns:p=\"urn:p\"/>" },
        { "childIndex", std::to_string(e->childIndex()), "2" },
        { "root childIndex", std::to_string(root->childIndex()), "-1" },
        { "nodeKind", utf8(text->nodeKind()), "text" },
        { "localName", print(e->localName()), "e" },
        { "name", print(atomToXML(path(root->toAtom(), "*/[1]"))->name()), "urn:p::e" },
        { "text name", print(text->name()), "null" },
        { "parent", print(e->parent()), print(root->toAtom()) },
        { "root parent", print(root->parent()), "undefined" },
        { "hasSimpleContent", std::to_string(e->hasSimpleContent()), "0" },
        { "hasComplexContent", std::to_string(e->hasComplexContent()), "1" },
        { "text hasSimpleContent", std::to_string(text->hasSimpleContent()), "1" },
        { "namespace(p)", print(e->_namespace(str("p"), 1)), "urn:p" },
        { "namespace(q)", print(e->_namespace(str("q"), 1)), "undefined" },
        { "namespace()", print(atomToXML(path(root->toAtom(), "*/[1]"))->_namespace(undefinedAtom, 0)), "urn:p" },
        { "text namespace()", print(text->_namespace(undefinedAtom, 0)), "null" },
        { "contains", std::to_string(root->contains(path(root->toAtom(), "[0]"))), "1" },
        { "propertyIsEnumerable(0)", std::to_string(root->propertyIsEnumerable(str("0"))), "1" },
        { "propertyIsEnumerable(1)", std::to_string(root->propertyIsEnumerable(str("1"))), "0" },
        { "hasOwnProperty(e)", std::to_string(root->hasOwnProperty(str("e"))), "1" },
        { "list length", std::to_string(root->elements(str("*"))->length()), "2" },
        { "list parent", print(root->elements(str("*"))->parent()), print(root->toAtom()) },
        { "list text", print(root->elements(str("*"))->text()->toAtom()), "t\nu" },
        { "list toString", utf8(root->elements(str("e"))->text()->toString()), "u" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.actual, c.expected) << c.what;

    // An element without declarations still has the public namespace in scope.
    XMLObject* plain = parse("<a/>");
    // Slot 1 must be undefined, so the array has one entry at most, and slot 0 then has to print
    // as the empty URI.
    ArrayObject* inScope = plain->inScopeNamespaces();
    ASSERT_EQ(inScope->getUintProperty(1), undefinedAtom);
    EXPECT_EQ(print(inScope->getUintProperty(0)), "");
    EXPECT_EQ(print(root->inScopeNamespaces()->getUintProperty(0)), "urn:p");
    EXPECT_EQ(print(root->namespaceDeclarations()->getUintProperty(0)), "urn:p");
    // The prefix p is in scope for e but declared on the root, so e reports no declarations of its
    // own.
    EXPECT_EQ(e->namespaceDeclarations()->getUintProperty(0), undefinedAtom);
}

// Every case is a small command: a method name and its arguments, separated by single spaces. It
// is split, run on a freshly parsed document, and then both the error number and the printed
// document are compared.
TEST_F(E4XTest, ChangingMethods)
{
    xmlClass->set_prettyPrinting(false);
    // An argument cannot contain a space, since the change text is split at each one. The error is
    // 0 when the method must succeed.
    struct Case {
        const char* document;
        const char* change;
        const char* expected;
        int32_t error;
    };
    // For the insert methods null stands for an end of the child list: after null puts the new
    // child first, before null puts it last, while undefined changes nothing. Replacing by name
    // puts the new node at the first match and removes the other matches, so b, c, b becomes n, c.
    // A name without a match leaves the document alone.
    const Case cases[] = {
        { "<a><b/></a>", "appendChild <c/>", "<a><b/><c/></a>", 0 },
        { "<a><b/></a>", "prependChild <c/>", "<a><c/><b/></a>", 0 },
        { "<a><b/><d/></a>", "insertChildAfter b <c/>", "<a><b/><c/><d/></a>", 0 },
        { "<a><b/><d/></a>", "insertChildBefore d <c/>", "<a><b/><c/><d/></a>", 0 },
        { "<a><b/></a>", "insertChildAfter null <c/>", "<a><c/><b/></a>", 0 },
        { "<a><b/></a>", "insertChildBefore null <c/>", "<a><b/><c/></a>", 0 },
        { "<a><b/></a>", "insertChildAfter undefined <c/>", "<a><b/></a>", 0 },
        { "<a><b>1</b><c/><b>2</b></a>", "replace b <n/>", "<a><n/><c/></a>", 0 },
        { "<a><c/></a>", "replace b <n/>", "<a><c/></a>", 0 },
        { "<a><b/><c/></a>", "replace 0 <n/>", "<a><n/><c/></a>", 0 },
        { "<a><b/><c/></a>", "setChildren <n/>", "<a><n/></a>", 0 },
        { "<a><b/></a>", "setLocalName z", "<z><b/></z>", 0 },
        { "<a><b/></a>", "setLocalName 1x", "<a><b/></a>", kInvalidXMLNameError },
        { "<a><b/></a>", "setName z", "<z><b/></z>", 0 },
        { "<a/>", "setNamespace urn:n", "<a xmlns=\"urn:n\"/>", 0 },
        // A namespace without a prefix is not declared.
        { "<a/>", "addNamespace urn:n", "<a/>", 0 },
        { "<a/>", "addNamespace p=urn:n", "<a xmlns:p=\"urn:n\"/>", 0 },
        { "<a>a<b/>b<!--c-->c</a>", "normalize", "<a>a<b/>bc</a>", 0 },
    };
    for (const Case& c : cases) {
        XMLObject* root = parse(c.document);
        std::string change = c.change;
        std::vector<std::string> parts;
        // The last part ends at the end of the text, which moves start to size + 1 and stops the
        // loop. For "appendChild <c/>" the parts are taken at 0 to 11 and 12 to 16, then start is
        // 17.
        for (size_t start = 0; start <= change.size();) {
            size_t end = change.find(' ', start);
            if (end == std::string::npos)
                end = change.size();
            parts.push_back(change.substr(start, end - start));
            start = end + 1;
        }
        const std::string& method = parts[0];
        // Turns one part into a value by its form, in this order: the words null and undefined,
        // markup, a prefix and URI pair, and finally a plain string.
        auto argument = [&](size_t i) -> Atom {
            const std::string& text = parts[i];
            if (text == "null")
                return nullObjectAtom;
            if (text == "undefined")
                return undefinedAtom;
            // Markup is recognised before the equals sign is looked for, so an "=" inside an
            // element's text does not make it a namespace.
            if (text[0] == '<')
                return xmlClass->toXML(str(text.c_str()))->toAtom();
            // "p=urn:n" becomes a namespace with prefix p and URI urn:n. A bare "urn:n" has no
            // equals sign and is passed on as a string.
            size_t equals = text.find('=');
            if (equals != std::string::npos) {
                return core
                    ->newNamespaceFromPrefixAndURI(str(text.substr(0, equals).c_str()),
                        str(text.substr(equals + 1).c_str()), Namespace::Public)
                    ->toAtom();
            }
            return str(text.c_str());
        };
        // The command is split before the body starts, because a raised error jumps out of the
        // body without running destructors.
        int32_t error = errorOf([&] {
            if (method == "appendChild")
                root->appendChild(argument(1));
            else if (method == "prependChild")
                root->prependChild(argument(1));
            else if (method == "insertChildAfter" || method == "insertChildBefore") {
                // The first argument of an insert has to be a child already in the document, so a
                // name is looked up from the root instead of being passed as text. Null and
                // undefined are handed over as they are.
                Atom child1 = parts[1] == "null" || parts[1] == "undefined" ? argument(1) : path(root->toAtom(), parts[1]);
                if (method == "insertChildAfter")
                    root->insertChildAfter(child1, argument(2));
                else
                    root->insertChildBefore(child1, argument(2));
            } else if (method == "replace")
                root->replace(argument(1), argument(2));
            else if (method == "setChildren")
                root->setChildren(argument(1));
            else if (method == "setLocalName")
                root->setLocalName(argument(1));
            else if (method == "setName")
                root->setName(argument(1));
            else if (method == "setNamespace")
                root->setNamespace(argument(1));
            else if (method == "addNamespace")
                root->addNamespace(argument(1));
            else if (method == "normalize")
                root->normalize();
        });
        EXPECT_EQ(error, c.error) << c.document << " " << c.change;
        // The document is compared after an error too: "setLocalName 1x" must raise and still
        // leave the element named a.
        EXPECT_EQ(print(root->toAtom()), c.expected) << c.document << " " << c.change;
        keepForPython(print(root->toAtom()));
    }

    // The single-item methods of a list of two refuse with the method's name.
    XMLObject* root = parse("<a><b/><b/></a>");
    // The path ends at the name step without an index, so this stays a list of both b elements.
    XMLListObject* two = atomToXMLList(path(root->toAtom(), "b"));
    EXPECT_EQ(errorOf([&] { two->childIndex(); }), kSingleItemListOnlyError);
    EXPECT_EQ(errorOf([&] { two->setName(str("x")); }), kSingleItemListOnlyError);
}

// A notification function that records each call as
// "current-target type target value [detail]".
class Recorder : public PlainObject {
public:
    // The log is borrowed, not owned, and has to outlive every change that can still reach this
    // recorder.
    Recorder(Traits* traits, std::vector<std::string>* log, AvmCore* core)
        : PlainObject(traits)
        , m_log(log)
        , m_core(core)
    {
    }
    // argc does not count the receiver in argv[0], so the five arguments are argv[1] to argv[5].
    Atom call(int32_t argc, Atom* argv) override
    {
        EXPECT_EQ(argc, 5);
        // XML values are logged by local name, which keeps entries short and shows the name at the
        // time of the call. A node without a name is logged by its kind, such as "#text", and
        // undefined as "-".
        auto text = [&](Atom value) -> std::string {
            if (value == undefinedAtom)
                return "-";
            if (XMLObject* xml = atomToXML(value)) {
                String* name = xml->node()->localName();
                return name ? utf8(name) : "#" + utf8(xml->nodeKind());
            }
            return utf8(m_core->atomToString(value));
        };
        m_log->push_back(text(argv[1]) + " " + text(argv[2]) + " " + text(argv[3]) + " " + text(argv[4]) + " "
            + text(argv[5]));
        return undefinedAtom;
    }

private:
    std::vector<std::string>* m_log;
    AvmCore* m_core;
};

// The root and its child c both carry the same recorder, so a change in c must be logged first for
// c and then for the root, with the target staying c. The steps share one document and build on
// each other, so their order matters.
TEST_F(E4XTest, NotificationsReachTheChangedNodeAndItsAncestorsInOrder)
{
    std::vector<std::string> log;
    ClassClosure* object = toplevel->builtinClass(BuiltinClassId::Object);
    Traits* traits = object->instanceTraits();
    // The instance borrows the traits of Object, and the size given is that of Recorder, so that
    // its two extra fields have room behind the PlainObject part.
    auto* recorder = new (ScriptObject::allocInstance(core->gc(), traits, sizeof(Recorder)))
        Recorder(traits, &log, core);
    // The object is not made through the class's construct, so its prototype is linked by hand.
    recorder->setDelegate(object->prototypePtr());

    xmlClass->set_prettyPrinting(false);
    XMLObject* root = parse("<r><c/><d>old</d></r>");
    XMLObject* c = atomToXML(path(root->toAtom(), "c/[0]"));
    root->node()->setNotification(recorder);
    c->node()->setNotification(recorder);
    // Carrying a function keeps the element's name in the public namespace.
    EXPECT_EQ(print(path(root->toAtom(), "c")), "<c/>");

    struct Step {
        const char* what;
        std::vector<std::string> expected;
    };
    // The log is emptied before each change, so a step is compared only with the calls it caused
    // itself. A failed assertion in here leaves the lambda, and the later steps still run.
    auto run = [&](const Step& step, auto change) {
        log.clear();
        ASSERT_EQ(errorOf(change), 0) << step.what;
        EXPECT_EQ(log, step.expected) << step.what;
    };
    run({ "attribute added", { "c attributeAdded c a 1", "r attributeAdded c a 1" } },
        [&] { c->setMultinameProperty(compiled("@a"), str("1")); });
    // The detail of a change is the value before it: a goes from 1 to 2 and the log shows 1. For
    // an added attribute it is the new value, and for a removed one the value it had.
    run({ "attribute changed", { "c attributeChanged c a 1", "r attributeChanged c a 1" } },
        [&] { c->setMultinameProperty(compiled("@a"), str("2")); });
    run({ "attribute removed", { "c attributeRemoved c a 2", "r attributeRemoved c a 2" } },
        [&] { c->deleteMultinameProperty(compiled("@a")); });
    // The parent is the target of an added or removed child, and the child is the value. Being a
    // sibling of the new element, c is not on the way up and its recorder stays silent.
    run({ "element appended", { "r nodeAdded r e -" } }, [&] { root->appendChild(xmlClass->toXML(str("<e/>"))->toAtom()); });
    // The new element is made and filled in place; only its text is announced.
    run({ "text set in a new element", { "r textSet #text t -" } },
        [&] { root->setMultinameProperty(compiled("f"), str("t")); });
    run({ "element removed", { "r nodeRemoved r e -" } }, [&] { root->deleteMultinameProperty(compiled("e")); });
    // The wrappers handed out show the node as it is after the change.
    run({ "name set", { "z nameSet z z c", "r nameSet z z c" } }, [&] { c->setLocalName(str("z")); });
    // Passing null takes the root's function away, which is itself not announced. Changes in c now
    // reach just the recorder on c.
    run({ "no function on the way", {} }, [&] { root->setNotification(nullptr); });
    run({ "only the child's function remains", { "z attributeAdded z b 3" } },
        [&] { c->setMultinameProperty(compiled("@b"), str("3")); });
    // The sum of all steps: c was renamed to z and lost a before gaining b, e came and went, and f
    // stayed with its text.
    EXPECT_EQ(print(root->toAtom()), "<r><z b=\"3\"/><d>old</d><f>t</f></r>");
    // Copies do not carry the functions.
    log.clear();
    // The source c still has its recorder here, so an entry in the log could come only from a
    // function taken over by the copy.
    XMLObject* copy = c->copy();
    copy->setMultinameProperty(compiled("@q"), str("1"));
    EXPECT_TRUE(log.empty());
}

// Checks how the arguments of QName settle its URI and local name, then its identity, text form,
// enumeration and equality.
TEST_F(E4XTest, QNameValues)
{
    // All three slots are always filled, and argc alone says how many arguments count; with fewer
    // than two, the unused ones are passed as undefined.
    auto make = [&](int32_t argc, Atom first, Atom second) {
        Atom argv[3] = { undefinedAtom, first, second };
        return asQName(qnameClass->construct(argc, argv));
    };
    struct Case {
        const char* what;
        QNameValue* name;
        const char* localName;
        const char* uri; // "null" for none
    };
    // A null URI means any namespace: it comes from an explicit null and from the star given
    // alone. An undefined namespace or a single plain string takes the default namespace, which is
    // empty here.
    const Case cases[] = {
        { "no argument", make(0, undefinedAtom, undefinedAtom), "", "" },
        { "a string", make(1, str("n"), undefinedAtom), "n", "" },
        { "the star", make(1, str("*"), undefinedAtom), "*", "null" },
        { "null namespace", make(2, nullObjectAtom, str("n")), "n", "null" },
        { "undefined namespace", make(2, undefinedAtom, str("n")), "n", "" },
        { "uri", make(2, str("urn:x"), str("n")), "n", "urn:x" },
    };
    for (const Case& c : cases) {
        ASSERT_NE(c.name, nullptr) << c.what;
        EXPECT_EQ(utf8(c.name->get_localName()), c.localName) << c.what;
        EXPECT_EQ(print(c.name->get_uri()), c.uri) << c.what;
    }
    QNameValue* q = make(2, str("urn:x"), str("n"));
    Atom argv[2] = { undefinedAtom, q->toAtom() };
    // A QName given as the only argument comes back as the same object, not as an equal copy, from
    // both construct and call.
    EXPECT_EQ(qnameClass->construct(1, argv), q->toAtom());
    EXPECT_EQ(qnameClass->call(1, argv), q->toAtom());
    EXPECT_EQ(utf8(q->toString()), "urn:x::n");
    // The any namespace is written as a star in front of the local name.
    EXPECT_EQ(utf8(make(2, nullObjectAtom, str("n"))->toString()), "*::n");
    std::string seen;
    // Enumeration starts from index 0 and ends when nextNameIndex returns 0 again; the URI comes
    // before the local name.
    for (int32_t i = q->nextNameIndex(0); i > 0; i = q->nextNameIndex(i))
        seen += print(q->nextName(i)) + "=" + print(q->nextValue(i)) + ";";
    EXPECT_EQ(seen, "uri=urn:x;localName=n;");
    // The right side is a new object, so this holds only because two QNames are compared by URI
    // and local name and not by identity.
    EXPECT_EQ(core->equals(q->toAtom(), make(2, str("urn:x"), str("n"))->toAtom()), trueAtom);
}

} // namespace
} // namespace pondrak::test
