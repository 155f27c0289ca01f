// Code generation of CRNScriptCompiler: instruction records, operands, the string pool and the image.
#include "RNScriptCompiler.h"

#include "RNByteOrder.h"
#include "RNScript.h"
#include "RNScriptException.h"
#include "RNScriptOpcode.h"
#include "RNString.h"

#include <cstring>
#include <new>

// Builds instruction records, collects them with their strings, and finally lays everything out as
// one big-endian image that is loaded into a CRNScript. Token records take their operand from the
// lexer's current word, while bare ones get theirs from the emit methods. Every record passes
// through addInstruction, which fixes its code offset and keeps the running sizes. writeImage
// allocates from those sizes and walks the same records again, so the counting and the writing
// must agree byte for byte. Names and literals are held once in a shared pool and referred to by
// offset.
CRNScriptCompiler::Instruction CRNScriptCompiler::makeInstruction(const RNScriptTokenRow& row)
{
    Instruction instruction;
    instruction.nId = row.nId;
    instruction.nClass = row.nClass;
    instruction.nLine = m_nLine;
    instruction.nColumn = m_nWordColumn;
    instruction.nOpcode = row.nOpcode;
    memset(instruction.abOperand, 0, sizeof(instruction.abOperand));
    instruction.nOperandLength = 0;
    instruction.nCodeOffset = 0;
    // May add the current word to the pool, so a token's record has to be made while the lexer
    // still holds that token's word.
    encodeOperand(instruction, row);
    return instruction;
}

// Leaves the lexer's word alone, so no operand or pool entry arises from whatever token happens to
// be current. Line and column still come from the reader's position.
CRNScriptCompiler::Instruction CRNScriptCompiler::bareInstruction(RN_BYTE nOpcode) const
{
    Instruction instruction;
    instruction.nId = RN_SCRIPT_TOKEN_WILDCARD;
    instruction.nClass = RN_SCRIPT_CLASS_END;
    instruction.nLine = m_nLine;
    instruction.nColumn = m_nWordColumn;
    instruction.nOpcode = nOpcode;
    memset(instruction.abOperand, 0, sizeof(instruction.abOperand));
    instruction.nOperandLength = 0;
    instruction.nCodeOffset = 0;
    return instruction;
}

// Chooses the encoding by token id; ids not listed keep the zero length set by the caller and take
// only their opcode byte in the code.
void CRNScriptCompiler::encodeOperand(Instruction& instruction, const RNScriptTokenRow& row)
{
    const CRNString strWord(m_strWord.c_str());
    switch (row.nId)
    {
        case RN_SCRIPT_TOKEN_DECIMAL:
            RNWriteUInt32(static_cast<uint32_t>(strWord.ToInt(0)), RN_BYTE_ORDER_BIG, instruction.abOperand);
            instruction.nOperandLength = 4;
            break;
        case RN_SCRIPT_TOKEN_HEX:
        {
            RN_ULONG nValue = 0;
            strWord.HexToUInt32(&nValue);
            RNWriteUInt32(nValue, RN_BYTE_ORDER_BIG, instruction.abOperand);
            instruction.nOperandLength = 4;
            break;
        }
        case RN_SCRIPT_TOKEN_REAL:
        {
            const double dValue = strWord.ToDouble(0.0);
            // Copies the bit pattern of the double, so that its 8 bytes can be written in a fixed
            // order like any integer.
            uint64_t nBits;
            memcpy(&nBits, &dValue, sizeof(nBits));
            RNWriteUInt64(nBits, RN_BYTE_ORDER_BIG, instruction.abOperand);
            instruction.nOperandLength = 8;
            break;
        }
        case RN_SCRIPT_TOKEN_STRING:
        {
            // The literal's bytes as written, scrambled; a byte equal to the mask ends the text.
            std::string strMasked;
            for (char c : m_strWord)
            {
                const RN_BYTE b = static_cast<RN_BYTE>(static_cast<RN_BYTE>(c) ^ RN_SCRIPT_LITERAL_MASK);
                // A zero byte would act as the terminator inside the pool, so the text is cut
                // before it.
                if (b == 0)
                    break;
                strMasked.push_back(static_cast<char>(b));
            }
            RNWriteUInt32(addString(strMasked), RN_BYTE_ORDER_BIG, instruction.abOperand);
            instruction.nOperandLength = 4;
            break;
        }
        case RN_SCRIPT_TOKEN_NAME:
        case RN_SCRIPT_TOKEN_CALL:
            RNWriteUInt32(addString(m_strWord), RN_BYTE_ORDER_BIG, instruction.abOperand);
            instruction.nOperandLength = 4;
            break;
        default:
            break;
    }
}

// Returns an offset relative to the start of the pool. From an empty pool "abc" gets 0 and "de"
// gets 4, since each text takes one more byte for its terminator; a second "abc" gets 0 again and
// adds nothing.
RN_ULONG CRNScriptCompiler::addString(const std::string& strText)
{
    std::map<std::string, RN_ULONG>::const_iterator found = m_pool.find(strText);
    if (found != m_pool.end())
        return found->second;
    const RN_ULONG nOffset = static_cast<RN_ULONG>(m_nPoolSize);
    m_pool[strText] = nOffset;
    m_poolTexts.push_back(strText);
    m_nPoolSize += static_cast<RN_SIZE_T>(strText.size()) + 1;
    return nOffset;
}

// Works on a copy, so the caller's record does not receive the code offset. A record's operand
// length must be final here, because it is added to the code size at once.
void CRNScriptCompiler::addInstruction(const Instruction& instruction)
{
    Instruction record = instruction;
    record.nCodeOffset = m_nCodeSize;
    if (m_instructions.empty() || record.nLine != m_nLastLine)
        m_nLineTableSize += RN_SCRIPT_LINE_PAIR_SIZE;
    m_nLastLine = record.nLine;
    m_nCodeSize += 1 + record.nOperandLength;
    m_instructions.push_back(record);
}

void CRNScriptCompiler::emitOp(RN_BYTE nOpcode)
{
    addInstruction(bareInstruction(nOpcode));
}

void CRNScriptCompiler::emitDeclare(RN_ULONG nNameOffset, RN_BYTE nKind)
{
    Instruction instruction = bareInstruction(RN_SCRIPT_OP_DECLARE);
    RNWriteUInt32(nNameOffset, RN_BYTE_ORDER_BIG, instruction.abOperand);
    // The kind follows the 4 bytes of the name offset, which makes 5 operand bytes.
    instruction.abOperand[4] = nKind;
    instruction.nOperandLength = 5;
    addInstruction(instruction);
}

// Returns the index of the record in m_instructions, not a code offset. A jump whose target is not
// known yet can be emitted with any value and completed through patchJump.
size_t CRNScriptCompiler::emitJump(RN_BYTE nOpcode, RN_SIZE_T nTarget)
{
    Instruction instruction = bareInstruction(nOpcode);
    RNWriteUInt32(static_cast<uint32_t>(nTarget), RN_BYTE_ORDER_BIG, instruction.abOperand);
    instruction.nOperandLength = 4;
    addInstruction(instruction);
    return m_instructions.size() - 1;
}

// Expects an index obtained from emitJump. Only the 4 operand bytes change, so code offsets and
// sizes already counted stay right.
void CRNScriptCompiler::patchJump(size_t nIndex, RN_SIZE_T nTarget)
{
    RNWriteUInt32(static_cast<uint32_t>(nTarget), RN_BYTE_ORDER_BIG, m_instructions[nIndex].abOperand);
}

// Lays out header, pool, parameters, code and line table without gaps, each start being the
// previous start plus the previous size. With 7 pool bytes and two parameters, the code begins 7
// bytes plus two parameter entries after the header.
void CRNScriptCompiler::writeImage(CRNScript* pTarget)
{
    const RN_SIZE_T nParamsSize = static_cast<RN_SIZE_T>(m_parameters.size()) * RN_SCRIPT_PARAM_ENTRY_SIZE;
    const RN_SIZE_T nTotal =
        RN_SCRIPT_HEADER_SIZE + m_nPoolSize + nParamsSize + m_nCodeSize + m_nLineTableSize;
    RN_BYTE* pImage = nullptr;
    try
    {
        pImage = new RN_BYTE[nTotal];
    }
    catch (std::bad_alloc&)
    {
        pImage = nullptr;
    }
    if (pImage == nullptr)
        throw new ERNMemoryAllocException(RN_MODULE_SCRIPT, "RNScriptCompiler", __LINE__);
    // The zeros also serve as the terminators of the pool texts, which are copied below without
    // one.
    memset(pImage, 0, nTotal);

    const RN_SIZE_T nPool = RN_SCRIPT_HEADER_SIZE;
    const RN_SIZE_T nParams = nPool + m_nPoolSize;
    const RN_SIZE_T nCode = nParams + nParamsSize;
    const RN_SIZE_T nLines = nCode + m_nCodeSize;
    memcpy(pImage, RN_SCRIPT_MAGIC, sizeof(RN_SCRIPT_MAGIC));
    pImage[RN_SCRIPT_AT_VERSION] = RN_SCRIPT_VERSION;
    RNWriteUInt32(static_cast<uint32_t>(nTotal), RN_BYTE_ORDER_BIG, pImage + RN_SCRIPT_AT_SIZE);
    pImage[RN_SCRIPT_AT_RETURN_TYPE] = m_nReturnType;
    RNWriteUInt32(static_cast<uint32_t>(nPool), RN_BYTE_ORDER_BIG, pImage + RN_SCRIPT_AT_POOL);
    RNWriteUInt32(static_cast<uint32_t>(nParams), RN_BYTE_ORDER_BIG, pImage + RN_SCRIPT_AT_PARAMS);
    RNWriteUInt32(static_cast<uint32_t>(nCode), RN_BYTE_ORDER_BIG, pImage + RN_SCRIPT_AT_CODE);
    RNWriteUInt32(static_cast<uint32_t>(nLines), RN_BYTE_ORDER_BIG, pImage + RN_SCRIPT_AT_LINES);

    for (const std::string& strText : m_poolTexts)
        memcpy(pImage + nPool + m_pool[strText], strText.data(), strText.size());

    RN_BYTE* p = pImage + nParams;
    for (const Parameter& parameter : m_parameters)
    {
        p[0] = parameter.nKind;
        RNWriteUInt32(parameter.nNameOffset, RN_BYTE_ORDER_BIG, p + 1);
        p += RN_SCRIPT_PARAM_ENTRY_SIZE;
    }

    RN_BYTE* pLine = pImage + nLines;
    // The table opens with the source name's offset. addInstruction counts only the pairs, so
    // m_nLineTableSize has to include these 4 bytes from elsewhere.
    RNWriteUInt32(m_nSourceNameOffset, RN_BYTE_ORDER_BIG, pLine);
    pLine += 4;
    RN_LONG nPreviousLine = 0;
    bool bFirst = true;
    RN_BYTE* pCode = pImage + nCode;
    for (const Instruction& instruction : m_instructions)
    {
        // The first instruction needs a pair whatever its line is, hence the separate flag.
        if (bFirst || instruction.nLine != nPreviousLine)
        {
            RNWriteUInt32(static_cast<uint32_t>(instruction.nCodeOffset), RN_BYTE_ORDER_BIG, pLine);
            RNWriteUInt32(static_cast<uint32_t>(instruction.nLine), RN_BYTE_ORDER_BIG, pLine + 4);
            pLine += RN_SCRIPT_LINE_PAIR_SIZE;
            nPreviousLine = instruction.nLine;
            bFirst = false;
        }
        *pCode++ = instruction.nOpcode;
        memcpy(pCode, instruction.abOperand, instruction.nOperandLength);
        pCode += instruction.nOperandLength;
    }
    pTarget->Load(pImage, nTotal, false);
}
