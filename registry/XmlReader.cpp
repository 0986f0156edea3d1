#include "registry/XmlReader.h"

#include "classlib/MessageBox.h"

namespace XMLlib {

namespace {

// Inside tags only these separate; a tab is an ordinary character.
bool IsBlank(char c)
{
    return c == ' ' || c == '\n' || c == '\r';
}

bool IsQuote(char c)
{
    return c == '"' || c == '\'';
}

}  // namespace

bool XmlReader::SetFileName(const CString& name)
{
    if (!m_opened)
        m_fileName = name;
    return true;
}

void XmlReader::ResetState()
{
    m_line.clear();
    m_position = -1;
    m_lineNumber = 0;
    m_nodeType = XmlNodeNone;
    m_inComment = m_inCData = m_inTag = m_afterEquals = m_inText = false;
    m_valueQuote = 0;
    m_end = XmlReadEnd::NotEnded;
    m_errorText.Empty();
    m_elementName.Empty();
    m_text.Empty();
    m_attributeName.Empty();
    m_attributeValue.Empty();
    m_declaration.Empty();
}

bool XmlReader::Read()
{
    if (!m_opened) {
        if (!m_file.Open(m_fileName, CFile::modeRead | CFile::shareDenyNone)) {
            m_end = XmlReadEnd::OpenFailed;
            return false;
        }
        m_opened = true;
        ResetState();
    }
    if (m_position == -1) {
        if (!m_file.ReadString(m_line)) {
            if (m_end == XmlReadEnd::NotEnded)
                m_end = m_file.ReadFailed() ? XmlReadEnd::ReadFailed : XmlReadEnd::EndOfFile;
            return false;
        }
        ++m_lineNumber;
        m_position = 0;
    }
    CString message;
    if (ParseNext(message))
        return true;
    m_errorText.Format("Parse error in line %d : (%s)", m_lineNumber, message.GetString());
    m_end = XmlReadEnd::ParseError;
    if (m_showErrors)
        AfxMessageBox(m_errorText, MB_OK);
    return false;
}

bool XmlReader::ParseNext(CString& message)
{
    const std::string& line = m_line;
    const size_t end = line.size();
    size_t p = static_cast<size_t>(m_position);
    m_nodeType = XmlNodeNone;

    if (p >= end) {
        m_position = -1;
        return true;
    }

    if (m_inTag && !m_afterEquals) {
        while (p < end && IsBlank(line[p]))
            ++p;
        if (p >= end) {
            m_position = -1;
            return true;
        }
    }

    if (m_inComment || m_inCData) {
        const char* closing = m_inComment ? "-->" : "]]>";
        size_t q = line.find(closing, p);
        if (q != std::string::npos) {
            m_position = static_cast<int>(q + 3);
            m_inComment = m_inCData = m_inTag = m_afterEquals = false;
            m_inText = true;
            m_text.Empty();
        } else {
            m_nodeType = m_inComment ? XmlNodeComment : XmlNodeCData;
            m_position = -1;
        }
        return true;
    }

    if (m_afterEquals && m_attributeValue.IsEmpty()) {
        while (p < end && IsBlank(line[p]))
            ++p;
        if (p >= end) {
            m_position = -1;   // the value is sought on the next line
            return true;
        }
        const char opening = line[p];
        m_valueQuote = IsQuote(opening) ? opening : 0;
        m_attributeValue += opening;
        m_position = static_cast<int>(p + 1);
        return true;
    }

    if (m_afterEquals) {
        // A quoted value ends only at its own closing quote, so apostrophes, ">" and the
        // other quote inside it survive. An unquoted value ends at any quote, ">" or line end.
        size_t q = m_valueQuote ? line.find(m_valueQuote, p) : line.find_first_of("\"'\n\r>", p);
        if (q == std::string::npos) {
            m_attributeValue += CString(line.substr(p));
            m_attributeValue += "\r\n";   // the value goes on in the next line
            m_position = -1;
            return true;
        }
        m_attributeValue += CString(line.substr(p, q - p));
        if (m_valueQuote) {
            m_attributeValue = m_attributeValue.Mid(1);
        } else {
            int quotes = 0;
            while (quotes < m_attributeValue.GetLength() && IsQuote(m_attributeValue[quotes]))
                ++quotes;
            m_attributeValue = m_attributeValue.Mid(quotes);
        }
        m_nodeType = XmlNodeAttribute;
        m_afterEquals = false;
        m_valueQuote = 0;
        m_position = static_cast<int>(line[q] == '>' ? q : q + 1);
        return true;
    }

    if (m_inText) {
        size_t q = line.find_first_of("\n\r<", p);
        if (q == std::string::npos)
            q = end;
        m_text = CString(line.substr(p, q - p));
        if (q < end && line[q] == '<')
            m_inText = false;
        if (!m_text.IsEmpty())
            m_nodeType = XmlNodeText;
        // A stray CR inside a line is a line end of its own: step over it.
        m_position = static_cast<int>(q < end && line[q] != '<' ? q + 1 : q);
        return true;
    }

    const char c = line[p];
    switch (c) {
    case '<': {
        if (m_inTag) {
            message = "Bad '<' symbol";
            return false;
        }
        m_inTag = true;
        m_inCData = m_inComment = m_inText = m_afterEquals = false;
        size_t k = p + 1;
        while (k < end && IsBlank(line[k]))
            ++k;
        if (k >= end) {
            message = "'<' symbol not allowed at the end of a line";
            return false;
        }
        if (end - k >= 3 && line.compare(k, 3, "!--") == 0) {
            m_nodeType = XmlNodeComment;
            m_inComment = true;
            m_position = static_cast<int>(k + 3);
            return true;
        }
        if (end - k >= 8 && line.compare(k, 8, "![CDATA[") == 0) {
            m_nodeType = XmlNodeCData;
            m_inCData = true;
            m_position = static_cast<int>(k + 8);
            return true;
        }
        size_t nameEnd = k;
        if (line[nameEnd] == '/')
            ++nameEnd;
        while (nameEnd < end && !IsBlank(line[nameEnd]) && line[nameEnd] != '>' && line[nameEnd] != '/')
            ++nameEnd;
        CString name(line.substr(k, nameEnd - k));
        if (name.IsEmpty()) {
            message = "Empty element name";
            return false;
        }
        if (name[0] == '?' || name[0] == '!') {
            m_nodeType = XmlNodeDeclaration;
            m_declaration = name;
            m_elementName.Empty();
        } else if (name[0] == '/') {
            m_nodeType = XmlNodeEndElement;
            m_elementName = name.Mid(1);
        } else {
            m_nodeType = XmlNodeStartElement;
            m_elementName = name;
        }
        m_position = static_cast<int>(nameEnd);
        return true;
    }
    case '?':
        m_position = static_cast<int>(p + 1);
        return true;
    case '/': {
        size_t q = p + 1;
        while (q < end && !IsBlank(line[q]) && line[q] != '>')
            ++q;
        m_nodeType = XmlNodeEndElement;
        m_position = static_cast<int>(q);
        return true;
    }
    case '>':
        m_afterEquals = false;
        m_inTag = false;
        m_inText = true;
        m_text.Empty();
        m_position = static_cast<int>(p + 1);
        return true;
    default:
        break;
    }

    if (!m_inTag) {
        message = "Syntax error";
        return false;
    }
    if (c == '=') {
        m_afterEquals = true;
        m_position = static_cast<int>(p + 1);
        return true;
    }
    size_t q = p;
    while (q < end && !IsBlank(line[q]) && line[q] != '=' && line[q] != '>')
        ++q;
    if (q == p) {
        message = "Missing attribute name before '='";
        return false;
    }
    m_attributeName = CString(line.substr(p, q - p));
    m_attributeValue.Empty();
    m_position = static_cast<int>(q);
    return true;
}

bool XmlReader::Close()
{
    m_file.Close();
    m_opened = false;
    m_showErrors = false;
    return true;
}

}  // namespace XMLlib
