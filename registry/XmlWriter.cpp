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
    if (text.str().size() >= kBufferLimit) {
        // A large piece goes out as it is, not copied into the buffer first.
        FlushBuffer();
        if (!m_file.Write(text.str().data(), static_cast<UINT>(text.str().size())))
            m_failed = true;
        return true;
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
    SetAttribute(name, CString(value));
}

void XmlElement::SetAttribute(const CString& name, CString&& value)
{
    for (size_t i = 0; i < m_attributeNames.size(); ++i) {
        if (m_attributeNames[i] == name) {
            m_attributeValues[i] = std::move(value);
            return;
        }
    }
    m_attributeNames.push_back(name);
    m_attributeValues.push_back(std::move(value));
}

CString XmlElement::Tag(const CString& indentation, const char* opening, const char* closing) const
{
    size_t length = indentation.str().size() + m_name.str().size() + 8;
    for (size_t i = 0; i < m_attributeNames.size(); ++i)
        length += m_attributeNames[i].str().size() + m_attributeValues[i].str().size() + 4;
    std::string text;
    text.reserve(length);
    text += indentation.str();
    text += opening;
    text += m_name.str();
    for (size_t i = 0; i < m_attributeNames.size(); ++i) {
        text += ' ';
        text += m_attributeNames[i].str();
        text += "=\"";
        text += m_attributeValues[i].str();
        text += '"';
    }
    text += closing;
    return CString(std::move(text));
}

void XmlElement::WriteStartTag(XmlWriter& writer, int depthChange, bool indent, bool newline) const
{
    writer.ChangeDepth(depthChange);
    writer.Write(Tag(indent ? writer.Indentation() : CString(), "<", newline ? ">\r\n" : ">"));
}

void XmlElement::WriteEmptyElement(XmlWriter& writer, int depthChange, bool indent, bool newline) const
{
    writer.ChangeDepth(depthChange);
    writer.Write(Tag(indent ? writer.Indentation() : CString(), "<", newline ? "/>\r\n" : "/>"));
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
    writer.Write(Tag(writer.Indentation(), "<?", "?>\r\n"));
}

}  // namespace XMLlib
