// CKVCompiler, which parses a pattern and compiles it into a CKVProgram.
#pragma once

#include "KVProgram.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// The dialect is that of POSIX extended expressions in the C locale: literals, ".",
// bracket expressions with ranges in byte order and the classes [:alpha:] and the
// like, groups, "|", "*", "+", "?", the bounds {n}, {n,}, {,m} and {n,m} (at most
// 32767), "^" and "$" as assertions, and a backslash before any byte that is not a
// letter or digit for that byte itself. Everything else is refused as malformed.
class CKVCompiler
{
public:
    // Compiles the pattern into an empty program; false for a malformed pattern or one
    // that needs too many instructions.
    static bool Compile(const char* szPattern, CKVProgram& program);

private:
    enum KV_NODE
    {
        KV_NODE_EMPTY,
        KV_NODE_SET,
        KV_NODE_BEGIN,
        KV_NODE_END,
        KV_NODE_CAT,
        KV_NODE_ALT,
        KV_NODE_REPEAT,
    };

    struct SKVNode
    {
        KV_NODE m_eKind;
        int32_t m_nSet;
        int32_t m_nMin;
        int32_t m_nMax; // -1: no upper bound
        std::vector<int32_t> m_children;
    };

    static const int MAX_DEPTH = 200;
    static const int32_t MAX_BOUND = 32767;

    CKVCompiler(const char* szPattern, CKVProgram& program);

    int32_t parseAlternation(int nDepth);
    int32_t parseSequence(int nDepth);
    int32_t parseAtom(int nDepth);
    int32_t parseQuantifiers(int32_t nAtom);
    int32_t parseBracket();
    bool parseClass(KVByteSet& set);
    bool scanBound(size_t& nPos, int32_t& nMin, int32_t& nMax, bool& bValid) const;

    int32_t addNode(KV_NODE eKind, int32_t nSet = -1);
    int32_t addSetNode(const KVByteSet& set);
    bool emit(int32_t nNode);
    bool emitRepeat(const SKVNode& node);

    const unsigned char* m_pPattern;
    size_t m_nPos;
    CKVProgram& m_program;
    std::vector<SKVNode> m_nodes;
    int64_t m_nEmitSteps;
};
