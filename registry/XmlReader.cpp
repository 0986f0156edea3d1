#include "registry/XmlReader.h"

#include <algorithm>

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

// A line is read in pieces of this size, and at least this much of it is held ahead of
// the parse while the line goes on.
const size_t kPieceBytes = 64 * 1024;
const size_t kLookahead = 64 * 1024;
// Element and attribute names (not their values) longer than this are not names.
const size_t kLongestName = 1 << 20;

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
    m_lineComplete = true;
    m_needMore = false;
    m_position = -1;
    m_lineNumber = 0;
    m_nodeType = XmlNodeNone;
    m_inComment = m_inCData = m_inTag = m_afterEquals = m_inText = m_valueBegun = false;
    m_valueQuote = 0;
    m_end = XmlReadEnd::NotEnded;
    m_errorText.Empty();
    m_elementName.Empty();
    m_text.Empty();
    m_attributeName.Empty();
    m_attributeValue.Empty();
    m_declaration.Empty();
}

void XmlReader::ReadMoreOfLine()
{
    if (m_position > 0) {
        m_line.erase(0, static_cast<size_t>(m_position));
        m_position = 0;
    }
    std::string piece;
    bool ended = false;
    if (m_file.ReadLinePiece(piece, ended, kPieceBytes)) {
        m_line += piece;
        m_lineComplete = ended;
    } else {
        m_lineComplete = true;
    }
    m_needMore = false;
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
    CString message;
    if (m_position == -1) {
        bool ended = false;
        if (!m_file.ReadLinePiece(m_line, ended, kPieceBytes)) {
            if (m_end == XmlReadEnd::NotEnded)
                m_end = m_file.ReadFailed() ? XmlReadEnd::ReadFailed : XmlReadEnd::EndOfFile;
            return false;
        }
        m_lineComplete = ended;
        m_needMore = false;
        ++m_lineNumber;
        m_position = 0;
        // A byte-order mark that an editor put in front of the UTF-8 text.
        if (m_lineNumber == 1 && m_line.compare(0, 3, "\xEF\xBB\xBF") == 0)
            m_position = 3;
    } else if (!m_lineComplete &&
               (m_needMore || m_line.size() - static_cast<size_t>(m_position) < kLookahead)) {
        if (m_needMore && m_line.size() - static_cast<size_t>(m_position) > kLongestName)
            message = "Name too long";
        else
            ReadMoreOfLine();
    }
    if (message.IsEmpty() && ParseNext(message))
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
    // Past the end of what is held, the line goes on when it is not complete: a step that
    // reaches the end then leaves the rest for the next piece instead of ending the line.
    const bool lineGoesOn = !m_lineComplete;
    size_t p = static_cast<size_t>(m_position);
    m_nodeType = XmlNodeNone;

    if (p >= end) {
        m_position = lineGoesOn ? static_cast<int>(end) : -1;
        if (lineGoesOn)
            m_needMore = true;
        return true;
    }

    if (m_inTag && !m_afterEquals) {
        while (p < end && IsBlank(line[p]))
            ++p;
        if (p >= end) {
            m_position = lineGoesOn ? static_cast<int>(end) : -1;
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
            // The last two characters may begin the closing of a piece still to come.
            m_position = lineGoesOn ? static_cast<int>(std::max(p, end - std::min<size_t>(end, 2))) : -1;
            if (lineGoesOn && static_cast<size_t>(m_position) == p)
                m_needMore = true;
        }
        return true;
    }

    if (m_afterEquals && !m_valueBegun) {
        while (p < end && IsBlank(line[p]))
            ++p;
        if (p >= end) {
            m_position = lineGoesOn ? static_cast<int>(end) : -1;   // the value is sought further on
            return true;
        }
        // The opening quote is not part of the value; an unquoted value begins with its
        // first character.
        const char opening = line[p];
        m_valueQuote = IsQuote(opening) ? opening : 0;
        if (!m_valueQuote)
            m_attributeValue += opening;
        m_valueBegun = true;
        m_position = static_cast<int>(p + 1);
        return true;
    }

    if (m_afterEquals) {
        // A quoted value ends only at its own closing quote, so apostrophes, ">" and the
        // other quote inside it survive. An unquoted value ends at any quote, ">" or line end.
        size_t q = m_valueQuote ? line.find(m_valueQuote, p) : line.find_first_of("\"'\n\r>", p);
        const size_t taken = (q == std::string::npos ? end : q) - p;
        if (static_cast<size_t>(m_attributeValue.GetLength()) + taken > kLongestAttributeValue) {
            message = "Attribute value too long";
            return false;
        }
        if (q == std::string::npos) {
            m_attributeValue += CString(line.substr(p, end - p));
            if (!lineGoesOn)
                m_attributeValue += "\r\n";   // the value goes on in the next line
            m_position = lineGoesOn ? static_cast<int>(end) : -1;
            return true;
        }
        m_attributeValue += CString(line.substr(p, q - p));
        m_nodeType = XmlNodeAttribute;
        m_afterEquals = false;
        m_valueBegun = false;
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
        size_t k = p + 1;
        while (k < end && IsBlank(line[k]))
            ++k;
        // The name (or the opening of a comment or CDATA section) must be held whole.
        size_t nameEnd = k;
        if (nameEnd < end && line[nameEnd] == '/')
            ++nameEnd;
        while (nameEnd < end && !IsBlank(line[nameEnd]) && line[nameEnd] != '>' && line[nameEnd] != '/')
            ++nameEnd;
        if (lineGoesOn && (nameEnd >= end || end - k < 8)) {
            m_needMore = true;
            return true;
        }
        m_inTag = true;
        m_inCData = m_inComment = m_inText = m_afterEquals = false;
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
        if (lineGoesOn && q >= end) {
            m_needMore = true;
            return true;
        }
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
        m_valueBegun = false;
        m_position = static_cast<int>(p + 1);
        return true;
    }
    size_t q = p;
    while (q < end && !IsBlank(line[q]) && line[q] != '=' && line[q] != '>')
        ++q;
    if (lineGoesOn && q >= end) {
        m_needMore = true;
        return true;
    }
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
