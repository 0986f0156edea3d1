#include "registry/SnapshotCompare.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>

#include "registry/AsciiText.h"
#include "registry/Registry.h"
#include "registry/TextEncoding.h"
#include "registry/XmlWriter.h"

namespace snapshotcompare {

namespace {

using textencoding::UnescapeMarkup;

// Subkeys come in the registry's key order, which ignores case by folding to
// upper case on Windows and to lower case under some compatible layers; the
// two differ only for "[\]^_`". A run learns which one its files follow.
enum class KeyFold { Unknown, Upper, Lower };

struct Level {
    std::string raw;      // as the file holds it (markup not read)
    CWideText upper, lower;
};

int CompareWide(const CWideText& a, const CWideText& b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

int CompareLevels(const Level& a, const Level& b, KeyFold fold)
{
    const int upper = CompareWide(a.upper, b.upper);
    const int lower = CompareWide(a.lower, b.lower);
    if (upper == lower || fold == KeyFold::Unknown)
        return upper;
    return fold == KeyFold::Upper ? upper : lower;
}

bool IsDefaultName(const CWideText& name)
{
    static const CWideText kDefault = textencoding::Utf8ToWide("(Default)");
    return lstrcmpiW(name.c_str(), kDefault.c_str()) == 0;
}

// The value order of the export: the unnamed value first, then the system's
// case-blind order.
int CompareValueNames(const CWideText& a, const CWideText& b)
{
    const bool defaultA = IsDefaultName(a), defaultB = IsDefaultName(b);
    if (defaultA != defaultB)
        return defaultA ? -1 : 1;
    const int order = lstrcmpiW(a.c_str(), b.c_str());
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

Level MakeLevel(const std::string& raw)
{
    Level level;
    level.raw = raw;
    const CWideText wide = textencoding::Utf8ToWide(UnescapeMarkup(CString(raw)));
    level.upper = wide;
    level.lower = wide;
    if (!wide.empty()) {
        CharUpperBuffW(&level.upper[0], static_cast<DWORD>(level.upper.size()));
        CharLowerBuffW(&level.lower[0], static_cast<DWORD>(level.lower.size()));
    }
    return level;
}

std::vector<std::string> SplitRaw(const std::string& path)
{
    std::vector<std::string> levels;
    AppendKeyPathLevels(path, levels);
    return levels;
}

bool SameAscii(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && EqualsNoCaseAscii(CString(a), b.c_str());
}

enum class EntryKind { Key, Value };

// One file read as keys and values at and below the root key, one per Next.
class CSnapshotStream {
public:
    CSnapshotStream(const std::string& file, const std::vector<std::string>& root, KeyFold& fold)
        : m_root(root), m_fold(fold)
    {
        if (GetFileAttributesA(file.c_str()) == INVALID_FILE_ATTRIBUTES) {
            m_summary.health = SnapshotHealth::Missing;
            m_ended = true;
            return;
        }
        m_reader.SetFileName(CString(file));
        m_order.emplace_back();
    }

    bool Ended() const { return m_ended; }
    EntryKind Kind() const { return m_kind; }
    // The levels below the root key.
    size_t Depth() const { return m_levels.size() - m_root.size(); }
    const Level& LevelAt(size_t index) const { return m_levels[m_root.size() + index]; }
    const std::vector<Level>& AllLevels() const { return m_levels; }
    const std::string& NameRaw() const { return m_nameRaw; }
    const CWideText& NameWide() const { return m_nameWide; }
    const std::string& ValueRaw() const { return m_valueRaw; }
    const std::string& TypeRaw() const { return m_typeRaw; }

    std::string KeyPath() const
    {
        std::string path;
        for (size_t i = 0; i < Depth(); ++i)
            path += (i ? "\\" : "") + UnescapeMarkup(CString(LevelAt(i).raw)).str();
        return path;
    }
    std::string Name() const { return UnescapeMarkup(CString(m_nameRaw)).str(); }

    // Moves to the next key or value below the root; false at the end.
    bool Next()
    {
        while (!m_ended) {
            if (!m_reader.Read()) {
                Finish();
                return false;
            }
            if (Step())
                return true;
        }
        return false;
    }

    const CSnapshotSummary& Summary() const { return m_summary; }

private:
    bool InsideRoot() const
    {
        if (m_levels.size() < m_root.size())
            return false;
        for (size_t i = 0; i < m_root.size(); ++i) {
            if (!SameAscii(UnescapeMarkup(CString(m_levels[i].raw)).str(), m_root[i]))
                return false;
        }
        return true;
    }

    bool OnTheWayToRoot() const
    {
        for (size_t i = 0; i < m_levels.size() && i < m_root.size(); ++i) {
            if (!SameAscii(UnescapeMarkup(CString(m_levels[i].raw)).str(), m_root[i]))
                return false;
        }
        return m_levels.size() < m_root.size();
    }

    // Siblings must rise in key order, and a key's values come before its subkeys.
    void CheckKeyOrder(const Level& level)
    {
        OrderState& parent = m_order.back();
        if (parent.anyChild) {
            const int upper = CompareWide(parent.lastChild.upper, level.upper);
            const int lower = CompareWide(parent.lastChild.lower, level.lower);
            if (upper != lower && m_fold == KeyFold::Unknown)
                m_fold = upper < 0 ? KeyFold::Upper : KeyFold::Lower;
            if (CompareLevels(parent.lastChild, level, m_fold) >= 0)
                m_summary.orderUnexpected = true;
        }
        parent.anyChild = true;
        parent.lastChild = level;
    }

    void CheckValueOrder()
    {
        OrderState& key = m_order.back();
        if (key.anyChild || (key.anyValue && CompareValueNames(key.lastValue, m_nameWide) >= 0))
            m_summary.orderUnexpected = true;
        key.anyValue = true;
        key.lastValue = m_nameWide;
    }

    // One node; true when it completed an entry below the root.
    bool Step()
    {
        const XMLlib::XmlNodeType node = m_reader.GetNodeType();
        if (node != XMLlib::XmlNodeNone && !m_anyNode) {
            m_anyNode = true;
            m_declarationFirst = node == XMLlib::XmlNodeDeclaration && m_reader.GetDeclaration() == "?xml";
        }
        if (m_outermostClosed && node != XMLlib::XmlNodeNone &&
            (node != XMLlib::XmlNodeText || m_reader.GetText().str().find_first_not_of(" \t\r\n") != std::string::npos))
            m_malformed = true;
        switch (node) {
        case XMLlib::XmlNodeStartElement: {
            StartTagEnds();
            CString element;
            m_reader.GetName(element);
            m_elements.push_back(0);
            m_keyAwaitsName = EqualsNoCaseAscii(element, "k");
            if (EqualsNoCaseAscii(element, "v")) {
                m_inValue = true;
                m_hasName = m_hasValue = false;
                m_nameRaw.clear();
                m_valueRaw.clear();
                m_typeRaw.clear();
            }
            return false;
        }
        case XMLlib::XmlNodeAttribute: {
            CString name, value, element;
            m_reader.GetAttribute(name, value);
            m_reader.GetName(element);
            if (EqualsNoCaseAscii(element, "k") && EqualsNoCaseAscii(name, "name") && m_keyAwaitsName) {
                m_keyAwaitsName = false;
                return PushKey(value.str());
            }
            if (m_inValue && EqualsNoCaseAscii(element, "v")) {
                if (EqualsNoCaseAscii(name, "name")) {
                    m_nameRaw = value.str();
                    m_hasName = true;
                } else if (EqualsNoCaseAscii(name, "value")) {
                    m_valueRaw = value.str();
                    m_hasValue = true;
                } else if (EqualsNoCaseAscii(name, "type")) {
                    m_typeRaw = value.str();
                }
            }
            return false;
        }
        case XMLlib::XmlNodeEndElement: {
            StartTagEnds();
            if (m_elements.empty()) {
                m_malformed = true;
                return false;
            }
            const int levels = m_elements.back();
            m_elements.pop_back();
            if (m_elements.empty())
                m_outermostClosed = true;
            CString element;
            m_reader.GetName(element);
            bool entry = false;
            if (EqualsNoCaseAscii(element, "v") && m_inValue) {
                m_inValue = false;
                if (!m_hasName || !m_hasValue)
                    m_malformed = true;
                else if (InsideRoot())
                    entry = CompleteValue();
            }
            for (int i = 0; i < levels; ++i) {
                m_levels.pop_back();
                m_order.pop_back();
            }
            return entry;
        }
        default:
            return false;
        }
    }

    void StartTagEnds()
    {
        if (m_keyAwaitsName)
            m_malformed = true;
        m_keyAwaitsName = false;
    }

    // A key's name may hold several levels; each is an entry of its own once
    // the path reaches the root.
    bool PushKey(const std::string& raw)
    {
        const std::vector<std::string> parts = SplitRaw(raw);
        if (parts.empty()) {
            m_malformed = true;
            return false;
        }
        bool entry = false;
        for (const std::string& part : parts) {
            const Level level = MakeLevel(part);
            CheckKeyOrder(level);
            m_levels.push_back(level);
            m_order.emplace_back();
            ++m_elements.back();
            if (InsideRoot()) {
                m_reachedRoot = true;
                ++m_summary.keys;
                entry = true;
            } else if (!OnTheWayToRoot()) {
                m_outside = true;
            }
        }
        // Only one entry per element: the deepest level (the others are its
        // parents, which an export writes as elements of their own).
        m_kind = EntryKind::Key;
        return entry;
    }

    bool CompleteValue()
    {
        m_kind = EntryKind::Value;
        m_nameWide = textencoding::Utf8ToWide(UnescapeMarkup(CString(m_nameRaw)));
        CheckValueOrder();
        ++m_summary.values;
        return true;
    }

    void Finish()
    {
        m_ended = true;
        switch (m_reader.GetEnd()) {
        case XMLlib::XmlReadEnd::OpenFailed:
        case XMLlib::XmlReadEnd::ReadFailed:
            m_summary.health = SnapshotHealth::Unreadable;
            break;
        case XMLlib::XmlReadEnd::ParseError:
            m_summary.health = SnapshotHealth::ParseError;
            m_summary.errorLine = m_reader.GetLineNumber();
            break;
        default:
            if (m_reader.EndedInsideMarkup() || !m_elements.empty())
                m_summary.health = SnapshotHealth::CutShort;
            else if (!m_declarationFirst || !m_reachedRoot || m_outside)
                m_summary.health = SnapshotHealth::NotThisKey;
            else if (m_malformed)
                m_summary.health = SnapshotHealth::Malformed;
            else
                m_summary.health = SnapshotHealth::Whole;
            break;
        }
        m_reader.Close();
    }

    struct OrderState {
        bool anyChild = false, anyValue = false;
        Level lastChild;
        CWideText lastValue;
    };

    const std::vector<std::string>& m_root;
    KeyFold& m_fold;
    XMLlib::XmlReader m_reader;
    CSnapshotSummary m_summary;
    bool m_ended = false;

    std::vector<Level> m_levels;
    std::vector<OrderState> m_order;   // one per level, and one above the first
    std::vector<int> m_elements;       // the levels each open element added
    EntryKind m_kind = EntryKind::Key;
    std::string m_nameRaw, m_valueRaw, m_typeRaw;
    CWideText m_nameWide;
    bool m_inValue = false, m_hasName = false, m_hasValue = false, m_keyAwaitsName = false;
    bool m_anyNode = false, m_declarationFirst = false, m_reachedRoot = false, m_outside = false;
    bool m_malformed = false, m_outermostClosed = false;
};

// The export's order of two current entries: a key, then its values, then its
// subkeys. An ended stream comes after everything.
int CompareEntries(const CSnapshotStream& a, const CSnapshotStream& b, KeyFold fold)
{
    if (a.Ended() || b.Ended())
        return a.Ended() == b.Ended() ? 0 : (a.Ended() ? 1 : -1);
    const size_t common = std::min(a.Depth(), b.Depth());
    for (size_t i = 0; i < common; ++i) {
        const int order = CompareLevels(a.LevelAt(i), b.LevelAt(i), fold);
        if (order != 0)
            return order;
    }
    if (a.Depth() != b.Depth())
        return a.Depth() < b.Depth() ? -1 : 1;
    if (a.Kind() != b.Kind())
        return a.Kind() == EntryKind::Key ? -1 : 1;
    if (a.Kind() == EntryKind::Key)
        return 0;
    return CompareValueNames(a.NameWide(), b.NameWide());
}

bool Ignored(const CSnapshotStream& stream, const CIgnoredValues& ignored)
{
    if (stream.Depth() != 0)
        return false;
    const std::string name = stream.Name();
    for (const std::string& entry : ignored) {
        if (SameAscii(name, entry))
            return true;
    }
    return false;
}

bool SameValue(const CSnapshotStream& a, const CSnapshotStream& b)
{
    return a.ValueRaw() == b.ValueRaw() && a.TypeRaw() == b.TypeRaw();
}

CValueDiff MakeDiff(DiffKind kind, const CSnapshotStream* file, const CSnapshotStream* base)
{
    CValueDiff diff;
    diff.kind = kind;
    const CSnapshotStream& where = file ? *file : *base;
    diff.keyPath = where.KeyPath();
    diff.name = where.Name();
    if (file) {
        diff.type = UnescapeMarkup(CString(file->TypeRaw())).str();
        diff.text = UnescapeMarkup(CString(file->ValueRaw())).str();
    }
    if (base) {
        diff.baseType = UnescapeMarkup(CString(base->TypeRaw())).str();
        diff.baseText = UnescapeMarkup(CString(base->ValueRaw())).str();
    }
    return diff;
}

// Writes keys and values in the export's layout, one element per level, keys
// opened as the entries need them and closed when the walk leaves them.
class CTreeWriter {
public:
    explicit CTreeWriter(XMLlib::XmlWriter& writer) : m_writer(writer) {}

    void Key(const std::vector<Level>& path, KeyFold fold) { Reach(path, fold); }

    void Value(const std::vector<Level>& path, KeyFold fold, const CSnapshotStream& from)
    {
        Reach(path, fold);
        OpenPending();
        XMLlib::XmlElement v("v");
        v.SetAttribute("name", CString(from.NameRaw()));
        v.SetAttribute("value", CString(from.ValueRaw()));
        if (!from.TypeRaw().empty())
            v.SetAttribute("type", CString(from.TypeRaw()));
        v.WriteEmptyElement(m_writer, +1, true, true);
    }

    void Finish()
    {
        while (!m_open.empty())
            Close();
    }

private:
    void Reach(const std::vector<Level>& path, KeyFold fold)
    {
        size_t common = 0;
        while (common < m_open.size() && common < path.size() && CompareLevels(m_open[common], path[common], fold) == 0)
            ++common;
        while (m_open.size() > common)
            Close();
        for (size_t i = common; i < path.size(); ++i) {
            OpenPending();
            m_open.push_back(path[i]);
            m_pending = true;
        }
    }

    void OpenPending()
    {
        if (!m_pending)
            return;
        XMLlib::XmlElement k("k");
        k.SetAttribute("name", CString(m_open.back().raw));
        k.WriteStartTag(m_writer, +1, true, true);
        m_pending = false;
    }

    void Close()
    {
        XMLlib::XmlElement k("k");
        if (m_pending) {
            k.SetAttribute("name", CString(m_open.back().raw));
            k.WriteEmptyElement(m_writer, +1, true, true);
            m_pending = false;
        } else {
            k.WriteEndTag(m_writer, -1, true, true);
        }
        m_open.pop_back();
    }

    XMLlib::XmlWriter& m_writer;
    std::vector<Level> m_open;
    bool m_pending = false;   // the last opened key's start tag is not written yet
};

// The base's levels above the root, then the entry's below it.
std::vector<Level> OutputPath(const std::vector<Level>& top, const CSnapshotStream& entry)
{
    std::vector<Level> path = top;
    for (size_t i = 0; i < entry.Depth(); ++i)
        path.push_back(entry.LevelAt(i));
    return path;
}

}  // namespace

void CompareWithBase(const std::string& base, const std::vector<std::string>& files, const std::string& rootPath,
                     const CIgnoredValues& ignored,
                     const std::function<void(size_t index, const CValueDiff& diff)>& onDiff,
                     CSnapshotSummary& baseSummary, std::vector<CSnapshotSummary>& summaries,
                     std::vector<CCompareCounts>& counts)
{
    const std::vector<std::string> root = SplitRaw(rootPath);
    KeyFold fold = KeyFold::Unknown;
    CSnapshotStream baseStream(base, root, fold);
    std::vector<std::unique_ptr<CSnapshotStream>> streams;
    for (const std::string& file : files) {
        streams.emplace_back(new CSnapshotStream(file, root, fold));
        streams.back()->Next();
    }
    counts.assign(files.size(), CCompareCounts());
    baseStream.Next();
    long long compared = 0;

    auto note = [&](size_t index, DiffKind kind, const CSnapshotStream* file, const CSnapshotStream* baseEntry) {
        CCompareCounts& count = counts[index];
        (kind == DiffKind::Added ? count.added : kind == DiffKind::Changed ? count.changed : count.missing)++;
        if (onDiff)
            onDiff(index, MakeDiff(kind, file, baseEntry));
    };

    // Each file walks beside the base: what it holds before the base's entry was
    // added, what it lacks of it is missing.
    for (;;) {
        for (size_t i = 0; i < streams.size(); ++i) {
            CSnapshotStream& file = *streams[i];
            for (;;) {
                const int order = CompareEntries(file, baseStream, fold);
                if (file.Ended() && baseStream.Ended())
                    break;
                if (order < 0) {
                    if (file.Kind() == EntryKind::Value && !Ignored(file, ignored))
                        note(i, DiffKind::Added, &file, nullptr);
                    file.Next();
                    continue;
                }
                if (baseStream.Ended())
                    break;
                if (order == 0) {
                    if (file.Kind() == EntryKind::Value && !Ignored(file, ignored) && !SameValue(file, baseStream))
                        note(i, DiffKind::Changed, &file, &baseStream);
                    file.Next();
                } else if (baseStream.Kind() == EntryKind::Value && !Ignored(baseStream, ignored)) {
                    note(i, DiffKind::Missing, nullptr, &baseStream);
                }
                break;
            }
        }
        if (baseStream.Ended())
            break;
        if (baseStream.Kind() == EntryKind::Value && !Ignored(baseStream, ignored))
            ++compared;
        baseStream.Next();
    }
    baseSummary = baseStream.Summary();
    baseSummary.compared = compared;
    summaries.clear();
    for (const auto& stream : streams)
        summaries.push_back(stream->Summary());
}

CSnapshotSummary Summarize(const std::string& file, const std::string& rootPath)
{
    const std::vector<std::string> root = SplitRaw(rootPath);
    KeyFold fold = KeyFold::Unknown;
    CSnapshotStream stream(file, root, fold);
    while (stream.Next()) {
    }
    return stream.Summary();
}

MergeOutcome MergeInto(const std::string& base, const std::string& other, const std::string& target,
                       const std::string& rootPath, const CIgnoredValues& ignored,
                       const std::vector<std::string>& chosen, long long& taken)
{
    taken = 0;
    const std::vector<std::string> root = SplitRaw(rootPath);
    KeyFold fold = KeyFold::Unknown;
    CSnapshotStream baseStream(base, root, fold), otherStream(other, root, fold);
    baseStream.Next();
    otherStream.Next();
    auto isChosen = [&](const CSnapshotStream& entry) {
        if (chosen.empty())
            return true;
        const std::string identity = entry.KeyPath() + "|" + entry.Name();
        return std::find(chosen.begin(), chosen.end(), identity) != chosen.end();
    };

    XMLlib::XmlWriter writer;
    writer.SetFileName(CString(target));
    CTreeWriter tree(writer);
    std::vector<Level> top;
    bool topKnown = false;
    while (!baseStream.Ended() || !otherStream.Ended()) {
        if (!topKnown && !baseStream.Ended()) {
            top.assign(baseStream.AllLevels().begin(), baseStream.AllLevels().begin() + root.size());
            topKnown = true;
        }
        if (!topKnown)
            break;   // the base holds nothing of the root: not whole, nothing to merge into
        const int order = CompareEntries(otherStream, baseStream, fold);
        if (order < 0) {
            if (otherStream.Kind() == EntryKind::Value && !Ignored(otherStream, ignored) && isChosen(otherStream)) {
                tree.Value(OutputPath(top, otherStream), fold, otherStream);
                ++taken;
            }
            otherStream.Next();
            continue;
        }
        const bool takeOther = order == 0 && baseStream.Kind() == EntryKind::Value &&
                               !Ignored(baseStream, ignored) && !SameValue(otherStream, baseStream) &&
                               isChosen(otherStream);
        const std::vector<Level> path = OutputPath(top, baseStream);
        if (baseStream.Kind() == EntryKind::Key)
            tree.Key(path, fold);
        else
            tree.Value(path, fold, takeOther ? otherStream : baseStream);
        if (takeOther)
            ++taken;
        if (order == 0)
            otherStream.Next();
        baseStream.Next();
    }
    tree.Finish();
    const bool written = writer.Flush();
    writer.Close();

    MergeOutcome outcome = MergeOutcome::Written;
    if (baseStream.Summary().health != SnapshotHealth::Whole)
        outcome = MergeOutcome::BaseNotWhole;
    else if (otherStream.Summary().health != SnapshotHealth::Whole)
        outcome = MergeOutcome::SourceNotWhole;
    else if (baseStream.Summary().orderUnexpected || otherStream.Summary().orderUnexpected)
        outcome = MergeOutcome::OrderUnexpected;
    else if (!written)
        outcome = MergeOutcome::WriteFailed;
    else if (taken == 0)
        outcome = MergeOutcome::NothingToTake;
    if (outcome != MergeOutcome::Written)
        DeleteFileA(target.c_str());
    return outcome;
}

std::string ShortText(const std::string& utf8, size_t maxChars)
{
    std::string out;
    size_t chars = 0;
    for (size_t i = 0; i < utf8.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        const bool continuation = (c & 0xC0) == 0x80;
        if (!continuation) {
            if (chars == maxChars) {
                out += "...";
                return out;
            }
            ++chars;
        }
        out += c < 0x20 ? ' ' : static_cast<char>(c);
    }
    return out;
}

std::string TypeName(const std::string& fileType)
{
    static const char* const kNames[] = {
        "REG_NONE",      "REG_SZ",       "REG_EXPAND_SZ",     "REG_BINARY",
        "REG_DWORD",     "REG_DWORD_BIG_ENDIAN", "REG_LINK",  "REG_MULTI_SZ",
        "REG_RESOURCE_LIST", "REG_FULL_RESOURCE_DESCRIPTOR", "REG_RESOURCE_REQUIREMENTS_LIST", "REG_QWORD",
    };
    DWORD type = 0;
    if (CRegistry::RawTypeFromName(CString(fileType), type) && type < sizeof(kNames) / sizeof(kNames[0]))
        return kNames[type];
    return fileType.empty() ? std::string("REG_SZ") : fileType;
}

}  // namespace snapshotcompare
