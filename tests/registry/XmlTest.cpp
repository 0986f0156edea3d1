// XMLlib: the writer's exact bytes and the reader's node-by-node behaviour.
#include <gtest/gtest.h>

#include "RegistryTestSupport.h"
#include "common/TestSupport.h"
#include "registry/XmlReader.h"
#include "registry/XmlWriter.h"

using namespace XMLlib;
using regtest::CMessageRecorder;
using regtest::FileText;
using testsupport::CTempDir;

namespace {

const char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n";

struct ReadResult {
    std::vector<std::string> nodes;   // every node but XmlNodeNone
    std::string error;
    int lastLine = 0;
};

ReadResult ReadAll(const std::string& file)
{
    ReadResult result;
    XmlReader reader;
    reader.SetFileName(file.c_str());
    int guard = 0;
    while (reader.Read() && ++guard < 100000) {
        CString name, value;
        switch (reader.GetNodeType()) {
        case XmlNodeStartElement: reader.GetName(name); result.nodes.push_back("S:" + name.str()); break;
        case XmlNodeEndElement: reader.GetName(name); result.nodes.push_back("E:" + name.str()); break;
        case XmlNodeAttribute: {
            CString element;
            reader.GetName(element);
            reader.GetAttribute(name, value);
            result.nodes.push_back("A:" + element.str() + ":" + name.str() + "=" + value.str());
            break;
        }
        case XmlNodeText: result.nodes.push_back("T:" + reader.GetText().str()); break;
        case XmlNodeDeclaration: result.nodes.push_back("D:" + reader.GetDeclaration().str()); break;
        case XmlNodeComment: result.nodes.push_back("C"); break;
        case XmlNodeCData: result.nodes.push_back("X"); break;
        case XmlNodeNone: break;
        }
    }
    result.error = reader.GetErrorText().str();
    result.lastLine = reader.GetLineNumber();
    reader.Close();
    return result;
}

class XmlFileTest : public ::testing::Test {
protected:
    std::string File(const std::string& bytes)
    {
        const std::string path = m_dir.Sub("f" + std::to_string(++m_count) + ".xml");
        EXPECT_TRUE(testsupport::WriteFileBytes(path, bytes));
        return path;
    }
    std::string Path(const char* name) const { return m_dir.Sub(name); }

    CTempDir m_dir;
    int m_count = 0;
};

using V = std::vector<std::string>;

}  // namespace

TEST_F(XmlFileTest, WriterPutsDeclarationBeforeFirstStartTag)
{
    const std::string path = Path("w.xml");
    XmlWriter writer;
    EXPECT_TRUE(writer.SetFileName(path.c_str()));
    XmlElement k("k");
    k.SetAttribute("name", "a");
    k.WriteStartTag(writer, +1, true, true);
    EXPECT_EQ(1, writer.GetDepth());
    EXPECT_TRUE(writer.Close());
    EXPECT_EQ(std::string(kDeclaration) + " <k name=\"a\">\r\n", FileText(path));
}

TEST_F(XmlFileTest, WriterNestingIndentsOneSpacePerLevel)
{
    const std::string path = Path("nest.xml");
    XmlWriter writer;
    writer.SetFileName(path.c_str());
    XmlElement outer("k"), inner("k"), v("v");
    outer.SetAttribute("name", "o");
    inner.SetAttribute("name", "i");
    v.SetAttribute("name", "x");
    v.SetAttribute("value", "y");
    outer.WriteStartTag(writer, +1, true, true);
    inner.WriteStartTag(writer, +1, true, true);
    v.WriteEmptyElement(writer, +1, true, true);
    EXPECT_EQ(2, writer.GetDepth());
    inner.WriteEndTag(writer, -1, true, true);
    XmlElement("leer").WriteEmptyElement(writer, +1, true, true);
    outer.WriteEndTag(writer, -1, true, true);
    EXPECT_EQ(0, writer.GetDepth());
    XmlElement("bare").WriteStartTag(writer, 0, false, false);
    XmlElement("bare").WriteEndTag(writer, 0, false, false);
    writer.Close();
    EXPECT_EQ(std::string(kDeclaration) +
                  " <k name=\"o\">\r\n"
                  "  <k name=\"i\">\r\n"
                  "   <v name=\"x\" value=\"y\"/>\r\n"
                  "  </k>\r\n"
                  "  <leer/>\r\n"
                  " </k>\r\n"
                  "<bare></bare>",
              FileText(path));
}

TEST_F(XmlFileTest, SetAttributeReplacesInPlaceAndIsCaseSensitive)
{
    const std::string path = Path("attr.xml");
    XmlElement e("e");
    e.SetAttribute("a", "1");
    e.SetAttribute("b", "2");
    e.SetAttribute("a", "3");
    e.SetAttribute("A", "4");
    EXPECT_EQ(3, e.GetAttributeCount());
    XmlWriter writer;
    writer.SetFileName(path.c_str());
    e.WriteEmptyElement(writer, 0, false, false);
    writer.Close();
    EXPECT_EQ(std::string(kDeclaration) + "<e a=\"3\" b=\"2\" A=\"4\"/>", FileText(path));
}

TEST_F(XmlFileTest, WriterOpenFailureRetriesAndCloseStartsOver)
{
    const std::string missingDir = Path("fehlt") + "\\w.xml";
    XmlWriter writer;
    writer.SetFileName(missingDir.c_str());
    EXPECT_FALSE(writer.Write("<a/>"));
    EXPECT_FALSE(regtest::FileExists(missingDir));
    ASSERT_TRUE(CreateDirectoryA(Path("fehlt").c_str(), nullptr));
    EXPECT_TRUE(writer.Write("<b/>"));   // the next Write tries again
    EXPECT_FALSE(writer.Flush());         // but "<a/>" was lost, and the writer knows
    writer.Close();
    EXPECT_EQ(std::string(kDeclaration) + "<b/>", FileText(missingDir));

    // The name is taken only while closed; a Write after Close truncates and starts over.
    const std::string other = Path("other.xml");
    EXPECT_TRUE(writer.Write("<c/>"));
    writer.SetFileName(other.c_str());
    EXPECT_TRUE(writer.Flush());
    writer.Close();
    EXPECT_EQ(std::string(kDeclaration) + "<c/>", FileText(missingDir));
    EXPECT_FALSE(regtest::FileExists(other));
}

TEST_F(XmlFileTest, WriterNoticesAFullDevice)
{
    // /dev/full accepts the open and refuses every byte with "no space left".
    XmlWriter writer;
    writer.SetFileName("Z:\\dev\\full");
    ASSERT_TRUE(writer.Write("<k/>\r\n"));
    EXPECT_FALSE(writer.Flush());
    EXPECT_FALSE(writer.Close());
}

TEST_F(XmlFileTest, ReaderDeliversDeclarationElementsAttributesAndText)
{
    const std::string file = File(std::string(kDeclaration) +
                                  " <k name=\"a\">\r\n"
                                  "  <v name=\"x\" value=\"y\"/>\r\n"
                                  " </k>\r\n"
                                  "<t>hello world</t>\n");
    ReadResult r = ReadAll(file);
    EXPECT_EQ((V{"D:?xml", "A::version=1.0", "A::encoding=UTF-8", "T: ", "S:k", "A:k:name=a", "T:  ", "S:v",
                 "A:v:name=x", "A:v:value=y", "E:v", "T: ", "E:k", "S:t", "T:hello world", "E:t"}),
              r.nodes);
    EXPECT_EQ("", r.error);
    EXPECT_EQ(5, r.lastLine);
}

TEST_F(XmlFileTest, ReaderStepsOneNodeAtATime)
{
    XmlReader reader;
    reader.SetFileName(File("<v a=\"1\"/>").c_str());
    std::vector<XmlNodeType> got;
    while (reader.Read())
        got.push_back(reader.GetNodeType());
    // "<v", the name "a", "=", the opening quote, the value, "/", ">", the line end.
    std::vector<XmlNodeType> want = {XmlNodeStartElement, XmlNodeNone, XmlNodeNone, XmlNodeNone,
                                     XmlNodeAttribute,    XmlNodeEndElement, XmlNodeNone, XmlNodeNone};
    EXPECT_EQ(want, got);
}

TEST_F(XmlFileTest, ReaderAttributeValueAcrossLines)
{
    EXPECT_EQ((V{"S:v", "A:v:value=a\r\nb", "A:v:type=REG_MULTI_SZ", "E:v"}),
              ReadAll(File("<v value=\"a\r\nb\" type=\"REG_MULTI_SZ\"/>\r\n")).nodes);
    // An empty line inside the value adds nothing.
    EXPECT_EQ((V{"S:v", "A:v:value=a\r\nb", "E:v"}), ReadAll(File("<v value=\"a\r\n\r\nb\"/>\r\n")).nodes);
    // The value may begin on the next line.
    EXPECT_EQ((V{"S:v", "A:v:value=z", "E:v"}), ReadAll(File("<v value=\r\n  \"z\"/>\r\n")).nodes);
}

TEST_F(XmlFileTest, ReaderEndsQuotedValueOnlyAtItsOwnQuote)
{
    const struct {
        const char* label;
        const char* file;
        V nodes;
    } cases[] = {
        {"apostrophe", "<v name=\"x\" value=\"Bank's\"/>", {"S:v", "A:v:name=x", "A:v:value=Bank's", "E:v"}},
        {"greater", "<v value=\"a>b\"/>", {"S:v", "A:v:value=a>b", "E:v"}},
        {"single quoted", "<v value='say \"hi\"'/>", {"S:v", "A:v:value=say \"hi\"", "E:v"}},
        {"leading apostrophe", "<v value=\"'x'\"/>", {"S:v", "A:v:value='x'", "E:v"}},
        {"empty", "<v value=\"\"/>", {"S:v", "A:v:value=", "E:v"}},
        {"over lines", "<v value=\"it's\r\n> so\"/>", {"S:v", "A:v:value=it's\r\n> so", "E:v"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.nodes, ReadAll(File(c.file)).nodes);
    }
}

TEST_F(XmlFileTest, ReaderSkipsCommentsCDataAndEmptyLines)
{
    EXPECT_EQ((V{"C", "S:k", "E:k"}), ReadAll(File("<!-- a comment -->\r\n<k/>")).nodes);
    EXPECT_EQ((V{"C", "C", "S:k", "E:k"}), ReadAll(File("<!-- a\r\nb -->\r\n<k/>")).nodes);
    EXPECT_EQ((V{"S:k", "X", "X", "E:k"}), ReadAll(File("<k><![CDATA[ <x> \r\n ]]></k>")).nodes);
    EXPECT_EQ((V{"S:k", "E:k"}), ReadAll(File("\r\n\r\n<k/>\r\n\r\n")).nodes);
    EXPECT_EQ((V{"D:!DOCTYPE", "S:k", "E:k"}), ReadAll(File("<!DOCTYPE k>\n<k/>")).nodes);
    // A stray CR inside a line ends a text piece without stopping the reader.
    EXPECT_EQ((V{"S:k", "T:a", "T:b", "E:k"}), ReadAll(File("<k>a\rb</k>")).nodes);
    // A byte-order mark at the start of the file, as an editor writes it, is read over.
    EXPECT_EQ((V{"S:k", "E:k"}), ReadAll(File("\xEF\xBB\xBF<k/>")).nodes);
}

TEST_F(XmlFileTest, ReaderParseErrors)
{
    const struct {
        const char* label;
        std::string file;
        const char* error;
    } cases[] = {
        {"leading blank", " <k/>", "Parse error in line 1 : (Syntax error)"},
        // The mark at the start is read over; a blank after it is still one at the start.
        {"byte-order mark and a blank", "\xEF\xBB\xBF <k/>", "Parse error in line 1 : (Syntax error)"},
        {"text first", "\r\nabc", "Parse error in line 2 : (Syntax error)"},
        {"'<' at line end", "<k name=\"a\">\r\n<\r\n</k>", "Parse error in line 2 : ('<' symbol not allowed at the end of a line)"},
        {"'<' then blanks", "<k>\r\n\r\n  <   \r\n", "Parse error in line 3 : ('<' symbol not allowed at the end of a line)"},
        {"empty name", "<>", "Parse error in line 1 : (Empty element name)"},
        {"empty name after blanks", "< >", "Parse error in line 1 : (Empty element name)"},
        {"'<' inside tag", "<k <v/>", "Parse error in line 1 : (Bad '<' symbol)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.error, ReadAll(File(c.file)).error);
    }
}

TEST_F(XmlFileTest, ReaderShowsErrorsOnlyWhenAskedAndCloseClearsTheFlag)
{
    CMessageRecorder messages;
    const std::string bad = File(" <k/>");
    XmlReader reader;
    reader.SetFileName(bad.c_str());
    EXPECT_FALSE(reader.Read());
    EXPECT_TRUE(messages.Messages().empty());
    reader.Close();

    reader.SetShowErrors(true);
    EXPECT_FALSE(reader.Read());
    ASSERT_EQ(1u, messages.Messages().size());
    EXPECT_EQ("Parse error in line 1 : (Syntax error)", messages.Messages()[0]);
    reader.Close();

    EXPECT_FALSE(reader.Read());   // show-errors went off with Close
    EXPECT_EQ(1u, messages.Messages().size());
    reader.Close();
}

TEST_F(XmlFileTest, ReaderMissingFileGivesFalseSilently)
{
    CMessageRecorder messages;
    XmlReader reader;
    reader.SetShowErrors(true);
    reader.SetFileName(Path("gibtsnicht.xml").c_str());
    EXPECT_FALSE(reader.Read());
    EXPECT_EQ("", reader.GetErrorText().str());
    EXPECT_TRUE(messages.Messages().empty());
    reader.Close();
}

TEST_F(XmlFileTest, WriterOutputReadsBack)
{
    const std::string path = Path("rt.xml");
    XmlWriter writer;
    writer.SetFileName(path.c_str());
    XmlElement v("v");
    v.SetAttribute("name", "x");
    v.SetAttribute("value", "y");
    v.WriteEmptyElement(writer, +1, true, true);
    writer.Close();
    EXPECT_EQ(std::string(kDeclaration) + " <v name=\"x\" value=\"y\"/>\r\n", FileText(path));
    EXPECT_EQ((V{"D:?xml", "A::version=1.0", "A::encoding=UTF-8", "T: ", "S:v", "A:v:name=x", "A:v:value=y", "E:v"}),
              ReadAll(path).nodes);
}
