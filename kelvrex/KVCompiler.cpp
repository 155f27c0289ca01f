// CKVCompiler: a recursive-descent parser over the pattern into a node tree, then code
// generation with every counted repetition expanded into copies of its operand.
#include "KVCompiler.h"

#include <cstring>

namespace
{

// Turns a pattern into instructions in two passes that share the compiler's members. The parse
// methods call one another from alternation down to sequence and atom, move m_nPos along the
// pattern and append nodes that refer to their children by index. A negative index means the
// pattern is refused and ends the parse. Once the whole pattern is read, emit walks the tree from
// its root and appends instructions to the caller's program, filling in forward targets when they
// become known. Byte sets enter the program earlier, during the parse.
bool isDigit(unsigned char c)
{
    return c >= '0' && c <= '9';
}

bool isAlnum(unsigned char c)
{
    return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Both ends are included. The counter is wider than a byte, so a range that ends at 255 still
// terminates.
void setRange(KVByteSet& set, unsigned nFirst, unsigned nLast)
{
    for (unsigned n = nFirst; n <= nLast; ++n)
    {
        set.set(n);
    }
}

// The character classes of the C locale, fixed here so that every build agrees.
bool classSet(const char* szName, size_t nLength, KVByteSet& set)
{
    // The name is not terminated at nLength, so the lengths must agree before the bytes are
    // compared; "alphax" does not pass for "alpha".
    auto is = [&](const char* szClass)
    { return std::strlen(szClass) == nLength && std::memcmp(szClass, szName, nLength) == 0; };
    if (is("alpha") || is("alnum") || is("upper") || is("xdigit"))
    {
        setRange(set, 'A', is("xdigit") ? 'F' : 'Z');
    }
    if (is("alpha") || is("alnum") || is("lower") || is("xdigit"))
    {
        setRange(set, 'a', is("xdigit") ? 'f' : 'z');
    }
    if (is("digit") || is("alnum") || is("xdigit"))
    {
        setRange(set, '0', '9');
    }
    if (is("space"))
    {
        // In ASCII this run is 9 to 13: tab, newline, vertical tab, form feed and carriage return.
        setRange(set, '\t', '\r');
        set.set(' ');
    }
    if (is("blank"))
    {
        set.set('\t');
        set.set(' ');
    }
    if (is("punct"))
    {
        setRange(set, '!', '/');
        setRange(set, ':', '@');
        setRange(set, '[', '`');
        setRange(set, '{', '~');
    }
    if (is("print") || is("graph"))
    {
        setRange(set, is("print") ? ' ' : '!', '~');
    }
    if (is("cntrl"))
    {
        setRange(set, 0, 0x1F);
        set.set(0x7F);
    }
    // An unknown name adds no byte, so an empty set means failure. This holds only if the caller
    // passes in an empty set.
    return set.any();
}

} // namespace

bool CKVCompiler::Compile(const char* szPattern, CKVProgram& program)
{
    CKVCompiler compiler(szPattern, program);
    int32_t nRoot = compiler.parseAlternation(0);
    // A ")" without its "(" stops the parse before the end.
    if (nRoot < 0 || compiler.m_pPattern[compiler.m_nPos] != 0)
    {
        return false;
    }
    // The match instruction must come last: targets that were set to the program's size at the end
    // of the tree land on it.
    return compiler.emit(nRoot) && program.Add(KV_OP_MATCH) >= 0;
}

CKVCompiler::CKVCompiler(const char* szPattern, CKVProgram& program)
    : m_pPattern(reinterpret_cast<const unsigned char*>(szPattern)), m_nPos(0), m_program(program),
      m_nEmitSteps(0)
{
}

// Answers the new node's index. Callers keep indices rather than references, because a later
// push_back may move the nodes.
int32_t CKVCompiler::addNode(KV_NODE eKind, int32_t nSet)
{
    m_nodes.push_back(SKVNode{eKind, nSet, 0, 0, {}});
    return static_cast<int32_t>(m_nodes.size()) - 1;
}

int32_t CKVCompiler::addSetNode(const KVByteSet& set)
{
    return addNode(KV_NODE_SET, m_program.AddSet(set));
}

int32_t CKVCompiler::parseAlternation(int nDepth)
{
    // Limits the parser's recursion. The whole pattern has depth 0 and each open "(" adds one, so
    // 200 nested groups pass and the 201st is refused.
    if (nDepth > MAX_DEPTH)
    {
        return -1;
    }
    int32_t nFirst = parseSequence(nDepth);
    // A single branch is handed up as it is, without an alternation node around it.
    if (nFirst < 0 || m_pPattern[m_nPos] != '|')
    {
        return nFirst;
    }
    int32_t nAlt = addNode(KV_NODE_ALT);
    m_nodes[nAlt].m_children.push_back(nFirst);
    while (m_pPattern[m_nPos] == '|')
    {
        ++m_nPos;
        int32_t nBranch = parseSequence(nDepth);
        if (nBranch < 0)
        {
            return -1;
        }
        m_nodes[nAlt].m_children.push_back(nBranch);
    }
    return nAlt;
}

int32_t CKVCompiler::parseSequence(int nDepth)
{
    std::vector<int32_t> items;
    // Stops in front of "|" and ")" without consuming them; the caller decides whether they fit
    // there.
    for (unsigned char c = m_pPattern[m_nPos]; c != 0 && c != '|' && c != ')'; c = m_pPattern[m_nPos])
    {
        int32_t nAtom = parseAtom(nDepth);
        if (nAtom >= 0)
        {
            nAtom = parseQuantifiers(nAtom);
        }
        if (nAtom < 0)
        {
            return -1;
        }
        items.push_back(nAtom);
    }
    if (items.empty())
    {
        // An empty branch is legal, so "a|" and "()" parse and match the empty text at that place.
        return addNode(KV_NODE_EMPTY);
    }
    if (items.size() == 1)
    {
        return items[0];
    }
    int32_t nCat = addNode(KV_NODE_CAT);
    m_nodes[nCat].m_children = std::move(items);
    return nCat;
}

int32_t CKVCompiler::parseAtom(int nDepth)
{
    unsigned char c = m_pPattern[m_nPos];
    switch (c)
    {
        case '(':
        {
            ++m_nPos;
            int32_t nInner = parseAlternation(nDepth + 1);
            if (nInner < 0 || m_pPattern[m_nPos] != ')')
            {
                return -1;
            }
            ++m_nPos;
            KV_NODE eInner = m_nodes[nInner].m_eKind;
            if (eInner == KV_NODE_BEGIN || eInner == KV_NODE_END)
            {
                // "(^)*" is a repeatable group, unlike a bare "^*".
                int32_t nGroup = addNode(KV_NODE_CAT);
                m_nodes[nGroup].m_children.push_back(nInner);
                return nGroup;
            }
            return nInner;
        }
        case '[':
            ++m_nPos;
            return parseBracket();
        case '.':
        {
            ++m_nPos;
            KVByteSet set;
            set.set();
            return addSetNode(set);
        }
        case '^':
            ++m_nPos;
            return addNode(KV_NODE_BEGIN);
        case '$':
            ++m_nPos;
            return addNode(KV_NODE_END);
        case '\\':
        {
            // The current byte is the backslash, so the next one is at worst the terminator, which
            // is refused below.
            unsigned char cNext = m_pPattern[m_nPos + 1];
            // A letter or digit after the backslash would be an extension we do not have.
            if (cNext == 0 || isAlnum(cNext))
            {
                return -1;
            }
            m_nPos += 2;
            return addNode(KV_NODE_SET, m_program.LiteralSet(cNext));
        }
        case '*':
        case '+':
        case '?':
            return -1; // nothing to repeat
        case '{':
        {
            // Scans with a copy of the position, so that m_nPos still stands on the "{" if it
            // turns out to be a literal. A bound here has no operand and is refused, as in "{2}"
            // at the start of a pattern.
            size_t nPos = m_nPos;
            int32_t nMin = 0;
            int32_t nMax = 0;
            bool bBound = false;
            if (!scanBound(nPos, nMin, nMax, bBound) || bBound)
            {
                return -1;
            }
            break; // a "{" that starts no bound is a literal
        }
        default:
            break;
    }
    ++m_nPos;
    return addNode(KV_NODE_SET, m_program.LiteralSet(c));
}

// Wraps the atom once per quantifier, the first one innermost. "a{2}{3}" becomes a repeat of a
// repeat and yields six copies of "a", and "a+?" is an optional "a+", not a lazy one.
int32_t CKVCompiler::parseQuantifiers(int32_t nAtom)
{
    for (;;)
    {
        unsigned char c = m_pPattern[m_nPos];
        int32_t nMin = 0;
        int32_t nMax = -1;
        if (c == '*' || c == '+' || c == '?')
        {
            nMin = c == '+' ? 1 : 0;
            nMax = c == '?' ? 1 : -1;
            ++m_nPos;
        }
        else if (c == '{')
        {
            size_t nPos = m_nPos;
            bool bBound = false;
            if (!scanBound(nPos, nMin, nMax, bBound))
            {
                return -1;
            }
            if (!bBound)
            {
                // m_nPos stays on the "{", which the next parseAtom then reads as a literal, as in
                // "a{x".
                return nAtom;
            }
            m_nPos = nPos;
        }
        else
        {
            return nAtom;
        }
        // A repeat node is neither of these kinds, so only the first quantifier after a bare
        // assertion can fail here.
        KV_NODE eKind = m_nodes[nAtom].m_eKind;
        if (eKind == KV_NODE_BEGIN || eKind == KV_NODE_END)
        {
            return -1; // an assertion cannot be repeated
        }
        int32_t nRepeat = addNode(KV_NODE_REPEAT);
        m_nodes[nRepeat].m_nMin = nMin;
        m_nodes[nRepeat].m_nMax = nMax;
        m_nodes[nRepeat].m_children.push_back(nAtom);
        nAtom = nRepeat;
    }
}

// Reads "{" [n] ["," [m]] "}" at nPos. bValid tells whether the text has that form
// (with n or the comma present); false is answered for a bound of that form whose
// numbers are too large or out of order.
bool CKVCompiler::scanBound(size_t& nPos, int32_t& nMin, int32_t& nMax, bool& bValid) const
{
    bValid = false;
    size_t n = nPos + 1;
    auto number = [&](int32_t& nValue)
    {
        bool bAny = false;
        nValue = 0;
        for (; isDigit(m_pPattern[n]); ++n)
        {
            bAny = true;
            // Stops growing once past MAX_BOUND, so the value never exceeds 32767 * 10 + 9 =
            // 327679 and cannot overflow. The remaining digits are still consumed to reach the
            // "}".
            nValue = nValue > MAX_BOUND ? nValue : nValue * 10 + (m_pPattern[n] - '0');
        }
        return bAny;
    };
    bool bHasMin = number(nMin);
    bool bComma = m_pPattern[n] == ',';
    // Without a comma both ends are equal: "{3}" gives 3 and 3, "{3,}" gives 3 and -1, and "{,5}"
    // gives 0 and 5.
    nMax = nMin;
    if (bComma)
    {
        ++n;
        if (!number(nMax))
        {
            nMax = -1;
        }
    }
    if (m_pPattern[n] != '}' || (!bHasMin && !bComma))
    {
        // Not a bound, which is no error: nPos is unchanged, and nMin and nMax hold nothing the
        // caller may use.
        return true;
    }
    bValid = true;
    nPos = n + 1;
    // The -1 of an open upper end passes the limit check and skips the order check; "{3,2}" fails
    // the latter.
    return nMin <= MAX_BOUND && nMax <= MAX_BOUND && (nMax < 0 || nMin <= nMax);
}

int32_t CKVCompiler::parseBracket()
{
    KVByteSet set;
    bool bNegate = m_pPattern[m_nPos] == '^';
    if (bNegate)
    {
        ++m_nPos;
    }
    // bFirst is still true after a leading "^", so the "]" in "[]a]" and in "[^]a]" is a member
    // and does not close the bracket.
    for (bool bFirst = true;; bFirst = false)
    {
        unsigned char c = m_pPattern[m_nPos];
        if (c == 0)
        {
            return -1;
        }
        if (c == ']' && !bFirst)
        {
            ++m_nPos;
            break;
        }
        if (c == '[' && (m_pPattern[m_nPos + 1] == '.' || m_pPattern[m_nPos + 1] == '='))
        {
            return -1; // collating symbols and equivalence classes are not supported
        }
        if (c == '[' && m_pPattern[m_nPos + 1] == ':')
        {
            // A class cannot be the start of a range.
            if (!parseClass(set) || (m_pPattern[m_nPos] == '-' && m_pPattern[m_nPos + 1] != ']'))
            {
                return -1;
            }
            continue;
        }
        ++m_nPos;
        // Inside the brackets a "-" is literal only first, last or as a range end.
        if (c == '-' && !bFirst && m_pPattern[m_nPos] != ']')
        {
            return -1;
        }
        unsigned char cLast = c;
        if (m_pPattern[m_nPos] == '-' && m_pPattern[m_nPos + 1] != ']' && m_pPattern[m_nPos + 1] != 0)
        {
            cLast = m_pPattern[m_nPos + 1];
            // The range end was just found not to be the terminator, so this read stays within the
            // string.
            unsigned char cAfter = m_pPattern[m_nPos + 2];
            if (cLast < c || (cLast == '[' && (cAfter == ':' || cAfter == '.' || cAfter == '=')))
            {
                return -1;
            }
            m_nPos += 2;
        }
        // A single byte is a range of one, since cLast is then c itself.
        setRange(set, c, cLast);
    }
    if (bNegate)
    {
        // Flipped only after all members are in, so "[^a-c]" holds every byte except those three,
        // newline included.
        set.flip();
    }
    return addSetNode(set);
}

// Reads "[:name:]" at the current position into the set.
bool CKVCompiler::parseClass(KVByteSet& set)
{
    const char* szName = reinterpret_cast<const char*>(m_pPattern + m_nPos + 2);
    const char* szClose = std::strstr(szName, ":]");
    KVByteSet classBytes;
    if (szClose == nullptr || !classSet(szName, static_cast<size_t>(szClose - szName), classBytes))
    {
        return false;
    }
    set |= classBytes;
    // The 4 counts "[:" and ":]": for "[:alpha:]" the position moves by 5 + 4 = 9.
    m_nPos += static_cast<size_t>(szClose - szName) + 4;
    return true;
}

bool CKVCompiler::emit(int32_t nNode)
{
    // Bounds the work of nested repetitions of operands that emit nothing, such as "(){9}".
    if (++m_nEmitSteps > 4 * static_cast<int64_t>(CKVProgram::MAX_INSTRUCTIONS) || m_program.IsTooLarge())
    {
        return false;
    }
    // The reference stays valid through the recursion because emitting adds no nodes.
    const SKVNode& node = m_nodes[nNode];
    switch (node.m_eKind)
    {
        case KV_NODE_EMPTY:
            return true;
        case KV_NODE_SET:
            return m_program.Add(KV_OP_SET, node.m_nSet) >= 0;
        case KV_NODE_BEGIN:
            return m_program.Add(KV_OP_BEGIN) >= 0;
        case KV_NODE_END:
            return m_program.Add(KV_OP_END) >= 0;
        case KV_NODE_CAT:
            for (int32_t nChild : node.m_children)
            {
                if (!emit(nChild))
                {
                    return false;
                }
            }
            return true;
        case KV_NODE_ALT:
        {
            // split(branch, next split) ... last branch; each branch but the last jumps to the end.
            std::vector<int32_t> jumps;
            // For the whole pattern "a|b" this gives 0 split(1, 3), 1 set a, 2 jump 4, 3 set b, 4
            // match.
            for (size_t i = 0; i + 1 < node.m_children.size(); ++i)
            {
                int32_t nSplit = m_program.Add(KV_OP_SPLIT, m_program.GetSize() + 1);
                if (nSplit < 0 || !emit(node.m_children[i]))
                {
                    return false;
                }
                int32_t nJump = m_program.Add(KV_OP_JUMP);
                if (nJump < 0)
                {
                    return false;
                }
                jumps.push_back(nJump);
                // Set after the jump is added, so that the split's second way leads to the next
                // branch and not to the jump.
                m_program.At(nSplit).m_nY = m_program.GetSize();
            }
            if (!emit(node.m_children.back()))
            {
                return false;
            }
            for (int32_t nJump : jumps)
            {
                // The end is known only now that the last branch is out.
                m_program.At(nJump).m_nX = m_program.GetSize();
            }
            return true;
        }
        case KV_NODE_REPEAT:
            return emitRepeat(node);
    }
    return false;
}

bool CKVCompiler::emitRepeat(const SKVNode& node)
{
    int32_t nChild = node.m_children[0];
    // Repeating an empty operand still matches just the empty text, so no copies or loop are
    // needed.
    if (m_nodes[nChild].m_eKind == KV_NODE_EMPTY)
    {
        return true;
    }
    // The required copies come first. The whole pattern "a+" becomes 0 set a, 1 split(2, 4), 2 set
    // a, 3 jump 1, 4 match.
    for (int32_t i = 0; i < node.m_nMin; ++i)
    {
        if (!emit(nChild))
        {
            return false;
        }
    }
    if (node.m_nMax < 0)
    {
        // loop: split(body, end); body; jump loop
        int32_t nLoop = m_program.Add(KV_OP_SPLIT, m_program.GetSize() + 1);
        if (nLoop < 0 || !emit(nChild) || m_program.Add(KV_OP_JUMP, nLoop) < 0)
        {
            return false;
        }
        m_program.At(nLoop).m_nY = m_program.GetSize();
        return true;
    }
    // The optional copies nest, x{0,3} as (x(x(x)?)?)?, so that every split leaves to
    // one end and the set of live instructions stays small.
    std::vector<int32_t> splits;
    // Runs no times when both bounds are equal, so "a{2}" is just two copies and "a{0}" emits
    // nothing.
    for (int32_t i = node.m_nMin; i < node.m_nMax; ++i)
    {
        int32_t nSplit = m_program.Add(KV_OP_SPLIT, m_program.GetSize() + 1);
        if (nSplit < 0 || !emit(nChild))
        {
            return false;
        }
        splits.push_back(nSplit);
    }
    for (int32_t nSplit : splits)
    {
        // For the whole pattern "a{1,3}" the splits at 1 and 3 both get 5, the match instruction,
        // as their way out.
        m_program.At(nSplit).m_nY = m_program.GetSize();
    }
    return true;
}
