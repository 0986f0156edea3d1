#pragma once
// XMLlib reading side: a line-oriented pull reader that delivers one node per
// Read (start tag, attribute, end tag, text, declaration, comment, CDATA) and
// keeps no tree. Names and values come back exactly as they stand in the file.
#include "classlib/File.h"
#include "classlib/String.h"

namespace XMLlib {

// The longest attribute value the reader takes (a parse error beyond it): the text form
// of the largest value a snapshot carries. The export leaves out a value whose text is
// longer and reports the export incomplete.
const size_t kLongestAttributeValue = 64u << 20;

enum XmlNodeType {
    XmlNodeNone = 0,          // a step that completed no node (blanks, line ends, ">")
    XmlNodeStartElement = 1,
    XmlNodeEndElement = 2,    // "</name" or the "/" of "/>"
    XmlNodeAttribute = 3,
    XmlNodeText = 4,          // non-empty text between tags, one line at most
    XmlNodeDeclaration = 5,   // a tag whose name begins with "?" or "!"
    XmlNodeComment = 6,
    XmlNodeCData = 7,
};

// Why Read last gave false: the outcome of reading a file through.
enum class XmlReadEnd {
    NotEnded,      // still reading, or nothing read yet
    EndOfFile,     // read to the end
    OpenFailed,    // the file could not be opened (missing, held open by another program)
    ReadFailed,    // the system refused a read part way
    ParseError,    // stopped on a parse error (GetErrorText holds the message)
};

class XmlReader {
public:
    XmlReader() = default;
    virtual ~XmlReader() = default;
    XmlReader(const XmlReader&) = delete;
    XmlReader& operator=(const XmlReader&) = delete;

    // Taken only while no file is open. Always true.
    bool SetFileName(const CString& name);
    // When set, a parse error is also shown in a message box.
    void SetShowErrors(bool show) { m_showErrors = show; }

    // One step. True when a step was made (GetNodeType says whether it completed a node);
    // false at the end of the file, when the file cannot be opened, or on a parse error
    // (GetErrorText then holds "Parse error in line %d : (%s)").
    virtual bool Read();

    XmlNodeType GetNodeType() const { return m_nodeType; }
    // The element name; while attributes are delivered, the element they belong to.
    void GetName(CString& name) const { name = m_elementName; }
    // The most recent attribute.
    void GetAttribute(CString& name, CString& value) const { name = m_attributeName; value = m_attributeValue; }
    const CString& GetText() const { return m_text; }
    const CString& GetDeclaration() const { return m_declaration; }
    const CString& GetErrorText() const { return m_errorText; }
    int GetLineNumber() const { return m_lineNumber; }
    // Kept until the next file is opened, so a caller can still ask after Close.
    XmlReadEnd GetEnd() const { return m_end; }
    // After the end of the file: it ended inside a tag, an attribute value, a comment or
    // a CDATA section.
    bool EndedInsideMarkup() const { return m_inTag || m_afterEquals || m_inComment || m_inCData; }

    // Closes the file if open, and clears the show-errors flag. Always true.
    bool Close();

private:
    // One parsing step on the current line; false with message set on a parse error.
    bool ParseNext(CString& message);
    void ResetState();
    // Appends the next piece of the current line to the part of it still to be parsed.
    void ReadMoreOfLine();

    CStdioFile m_file;
    bool m_opened = false;
    CString m_fileName;
    bool m_showErrors = false;
    CString m_errorText;
    XmlReadEnd m_end = XmlReadEnd::NotEnded;

    // The current line is read in pieces: m_line holds what is still to be parsed of it,
    // and m_lineComplete says whether it reaches the line's end.
    std::string m_line;
    bool m_lineComplete = true;
    bool m_needMore = false;   // a step needs more of the line before it can decide
    int m_position = -1;       // -1: a new line must be read first
    int m_lineNumber = 0;

    XmlNodeType m_nodeType = XmlNodeNone;
    CString m_elementName;
    CString m_text;
    CString m_attributeName;
    CString m_attributeValue;
    CString m_declaration;

    bool m_inComment = false;
    bool m_inCData = false;
    bool m_inTag = false;
    bool m_afterEquals = false;
    bool m_inText = false;
    bool m_valueBegun = false; // the value after "=" has begun (its opening quote was read)
    char m_valueQuote = 0;     // the quote that opened the value being read, 0 if none
};

}  // namespace XMLlib
