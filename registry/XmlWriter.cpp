#include "registry/XmlWriter.h"

namespace XMLlib {

namespace {
const size_t kBufferLimit = 64 * 1024;
}

XmlWriter::XmlWriter() = default;

XmlWriter::~XmlWriter()
{
    Close();
}

bool XmlWriter::SetFileName(const CString& name)
{
    if (!m_opened)
        m_fileName = name;
    return true;
}

CString XmlWriter::Indentation() const
{
    return m_depth > 0 ? CString(' ', m_depth) : CString();
}

bool XmlWriter::Write(const CString& text)
{
    if (!m_opened) {
        // 0x1041: create or truncate, write only, shared.
        if (!m_file.Open(m_fileName, CFile::modeCreate | CFile::modeWrite | CFile::shareDenyNone)) {
            m_failed = true;
            return false;
        }
        m_opened = true;
    }
    if (!m_declarationWritten) {
        m_declarationWritten = true;
        const int depth = m_depth;
        m_depth = 0;
        XmlElement declaration("xml");
        declaration.SetAttribute("version", "1.0");
        declaration.SetAttribute("encoding", "UTF-8");
        declaration.WriteDeclaration(*this, 0);
        m_depth = depth;
    }
    m_buffer += text.str();
    if (m_buffer.size() >= kBufferLimit)
        FlushBuffer();
    return true;
}

bool XmlWriter::FlushBuffer()
{
    if (m_buffer.empty())
        return !m_failed;
    if (!m_file.Write(m_buffer.data(), static_cast<UINT>(m_buffer.size())))
        m_failed = true;
    m_buffer.clear();
    return !m_failed;
}

bool XmlWriter::Flush()
{
    if (!m_opened)
        return !m_failed;
    if (!FlushBuffer())
        return false;
    if (!m_file.Flush())
        m_failed = true;
    return !m_failed;
}

bool XmlWriter::Close()
{
    bool ok = true;
    if (m_opened) {
        ok = FlushBuffer();
        m_file.Close();
    }
    m_opened = false;
    m_declarationWritten = false;
    m_failed = false;
    m_depth = 0;
    m_buffer.clear();
    return ok;
}

XmlElement::XmlElement(const CString& name) : m_name(name) {}

void XmlElement::SetAttribute(const CString& name, const CString& value)
{
    for (size_t i = 0; i < m_attributeNames.size(); ++i) {
        if (m_attributeNames[i] == name) {
            m_attributeValues[i] = value;
            return;
        }
    }
    m_attributeNames.push_back(name);
    m_attributeValues.push_back(value);
}

CString XmlElement::Attributes() const
{
    std::string text;
    for (size_t i = 0; i < m_attributeNames.size(); ++i) {
        text += ' ';
        text += m_attributeNames[i].str();
        text += "=\"";
        text += m_attributeValues[i].str();
        text += '"';
    }
    return CString(text);
}

void XmlElement::WriteStartTag(XmlWriter& writer, int depthChange, bool indent, bool newline) const
{
    writer.ChangeDepth(depthChange);
    CString line = indent ? writer.Indentation() : CString();
    line += "<";
    line += m_name;
    line += Attributes();
    line += newline ? ">\r\n" : ">";
    writer.Write(line);
}

void XmlElement::WriteEmptyElement(XmlWriter& writer, int depthChange, bool indent, bool newline) const
{
    writer.ChangeDepth(depthChange);
    CString line = indent ? writer.Indentation() : CString();
    line += "<";
    line += m_name;
    line += Attributes();
    line += newline ? "/>\r\n" : "/>";
    writer.Write(line);
    writer.ChangeDepth(-depthChange);
}

void XmlElement::WriteEndTag(XmlWriter& writer, int depthChange, bool indent, bool newline) const
{
    CString line = indent ? writer.Indentation() : CString();
    line += "</";
    line += m_name;
    line += newline ? ">\r\n" : ">";
    writer.Write(line);
    writer.ChangeDepth(depthChange);
}

void XmlElement::WriteDeclaration(XmlWriter& writer, int depthChange) const
{
    writer.ChangeDepth(depthChange);
    CString line = writer.Indentation();
    line += "<?";
    line += m_name;
    line += Attributes();
    line += "?>\r\n";
    writer.Write(line);
}

}  // namespace XMLlib
