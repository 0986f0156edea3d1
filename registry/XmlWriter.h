#pragma once
// XMLlib writing side: XmlWriter appends text to one file and puts the XML
// declaration in front of the first piece; XmlElement formats one element's
// tags with one space of indentation per nesting level and CR LF line ends.
// Nothing is escaped or converted here: names and values go out as passed in.
#include <string>
#include <vector>

#include "classlib/File.h"
#include "classlib/String.h"

namespace XMLlib {

class XmlWriter {
public:
    XmlWriter();
    virtual ~XmlWriter();
    XmlWriter(const XmlWriter&) = delete;
    XmlWriter& operator=(const XmlWriter&) = delete;

    // Taken only while the file is not open. Always true.
    bool SetFileName(const CString& name);
    const CString& GetFileName() const { return m_fileName; }
    bool IsOpen() const { return m_opened; }

    // Opens (creates or truncates) the file at the first call and writes the declaration
    // before the first text. False when the file cannot be opened; the text is dropped then
    // and the next call tries again. Bytes are buffered and reach the file in large pieces.
    virtual bool Write(const CString& text);

    // Writes out what is buffered and flushes the file to its device. False when the file
    // could not be opened, or any byte since it was opened could not be written.
    bool Flush();

    // Closes the file if open and resets the writer (not open, no declaration, depth 0): a
    // later Write starts the file over. False when buffered bytes could not be written.
    bool Close();

    // The nesting level indentation is taken from.
    int GetDepth() const { return m_depth; }
    void ChangeDepth(int change) { m_depth += change; }
    // As many spaces as the depth (nothing for 0 or below).
    CString Indentation() const;

private:
    bool FlushBuffer();

    CFile m_file;
    bool m_opened = false;
    bool m_declarationWritten = false;
    bool m_failed = false;        // an open or write failed since the last Close
    CString m_fileName;
    int m_depth = 0;
    std::string m_buffer;
};

class XmlElement {
public:
    explicit XmlElement(const CString& name);

    // Replaces the value of an attribute of exactly that name (case-sensitive) in place;
    // otherwise appends the pair. Attributes are written in this order.
    void SetAttribute(const CString& name, const CString& value);
    void SetAttribute(const CString& name, CString&& value);
    int GetAttributeCount() const { return static_cast<int>(m_attributeNames.size()); }

    // Each builds one piece of text and hands it to writer.Write.
    // Start tag: the depth changes first, then "<name a="v">".
    void WriteStartTag(XmlWriter& writer, int depthChange, bool indent, bool newline) const;
    // "<name a="v"/>" at depth + change; the depth is restored afterwards.
    void WriteEmptyElement(XmlWriter& writer, int depthChange, bool indent, bool newline) const;
    // "</name>" at the current depth; the depth changes afterwards.
    void WriteEndTag(XmlWriter& writer, int depthChange, bool indent, bool newline) const;
    // "<?name a="v"?>" and CR LF, always indented from depth + change.
    void WriteDeclaration(XmlWriter& writer, int depthChange) const;

private:
    // indentation, opening, the name, the attributes, then closing; built in one piece.
    CString Tag(const CString& indentation, const char* opening, const char* closing) const;

    CString m_name;
    std::vector<CString> m_attributeNames;
    std::vector<CString> m_attributeValues;
};

}  // namespace XMLlib
