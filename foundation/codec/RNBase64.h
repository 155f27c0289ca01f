// CRNBase64, the Base64 encoder of whole streams (RFC 2045 alphabet and line length).
#pragma once

class IRNStream;

class CRNBase64
{
public:
    // Encodes the whole content of pSource into pTarget as Base64 text: lines of 76
    // characters ended by CR LF, and CR LF after the last group in every case. A closed
    // source is opened for reading and closed again. A closed target is opened empty,
    // written and closed, so its content is replaced; an open target receives the text
    // at its position and stays open. Throws ERNInvalidParamException for a null stream
    // and lets only ERNException objects out (module "RNMIME").
    static void Encode(IRNStream* pSource, IRNStream* pTarget);
};
