// CRNStringStream: modes, appending up to a zero byte, reading from the position.
#include "RNStringStream.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// Reads from the current position until Read answers 0. nStep must not exceed the 64 bytes of the
// buffer. With step 3, "hello world" arrives as 3, 3, 3 and 2 bytes, then 0.
std::string readAll(CRNStringStream& stream, RN_SIZE_T nStep)
{
    std::string strText;
    RN_BYTE buffer[64];
    for (;;)
    {
        RN_SIZE_T nRead = stream.Read(buffer, nStep);
        if (nRead == 0)
            return strText;
        strText.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(nRead));
    }
}

// Passes the length without the closing zero. The text must not be null, since a std::string is
// built from it.
void writeText(CRNStringStream& stream, const char* szText)
{
    stream.Write(reinterpret_cast<const RN_BYTE*>(szText),
                 static_cast<RN_SIZE_T>(std::string(szText).size()));
}
} // namespace

TEST(RNStringStreamTest, NamesAndEmptyStart)
{
    CRNStringStream stream;
    EXPECT_STREQ(stream.GetClassName().GetBuffer(), "CRNStringStream");
    EXPECT_STREQ(stream.GetTypeName(), "CRNStringStream");
    EXPECT_FALSE(stream.IsOpen());
    EXPECT_EQ(stream.GetSize(), 0);
    EXPECT_EQ(stream.GetString().GetEncoding(), RN_ENCODING_UTF8);
    stream.SetName("n");
    stream.SetDescription("d");
    EXPECT_STREQ(stream.GetName().GetBuffer(), "n");
    EXPECT_STREQ(stream.GetDescription().GetBuffer(), "d");
}

TEST(RNStringStreamTest, WriteStopsAtTheFirstZeroByte)
{
    CRNStringStream stream;
    // The count of 3 covers the zero byte and the 0x42 behind it, yet only the 0x41 is kept.
    const RN_BYTE bytes[] = {0x41, 0x00, 0x42};
    stream.Write(bytes, 3);
    EXPECT_EQ(stream.GetSize(), 1);
    EXPECT_STREQ(stream.GetString().GetBuffer(), "A");
    // The next write joins directly after the "A", so neither the zero byte nor the rest of the
    // earlier write was stored.
    writeText(stream, "bc");
    EXPECT_STREQ(stream.GetString().GetBuffer(), "Abc");
}

TEST(RNStringStreamTest, ReadsGoOnFromThePosition)
{
    CRNStringStream stream;
    stream.SetString("hello world");
    stream.Open(RN_OPEN_MODE_READ);
    EXPECT_EQ(readAll(stream, 3), "hello world");
    // The position stays at the end after a full read, so a second pass gives nothing until a
    // Seek.
    EXPECT_EQ(readAll(stream, 3), "");
    stream.Seek(6);
    EXPECT_EQ(readAll(stream, 64), "world");
    // Positions past the end, or before the start, read nothing.
    stream.Seek(100);
    EXPECT_EQ(readAll(stream, 64), "");
    stream.Seek(-5);
    EXPECT_EQ(readAll(stream, 64), "");
    // Reads and writes ignore the open flag.
    stream.Close();
    stream.Seek(0);
    EXPECT_EQ(readAll(stream, 64), "hello world");
}

TEST(RNStringStreamTest, ModesEmptyOrKeepTheText)
{
    struct Case
    {
        RN_OPEN_MODE eMode;
        const char* szAfter;
    };
    // The value 9 is no listed mode, yet it opens the stream and keeps the text. CRNMemoryStream
    // refuses such a value with an exception.
    const Case cases[] = {
        {RN_OPEN_MODE_READ, "abc"},         {RN_OPEN_MODE_WRITE, ""},
        {RN_OPEN_MODE_APPEND, "abc"},       {RN_OPEN_MODE_READWRITE, "abc"},
        {RN_OPEN_MODE_READWRITE_EMPTY, ""}, {static_cast<RN_OPEN_MODE>(9), "abc"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.eMode));
        CRNStringStream stream;
        writeText(stream, "abc");
        // Moves the position off the start before Open. If Open kept it, the modes that keep the
        // text would read "c" and not "abc".
        stream.Seek(2);
        stream.Open(c.eMode);
        EXPECT_TRUE(stream.IsOpen());
        EXPECT_STREQ(stream.GetString().GetBuffer(), c.szAfter);
        // Every mode rewinds the read position.
        EXPECT_EQ(readAll(stream, 64), c.szAfter);
    }
}

TEST(RNStringStreamTest, ClearAndSetStringKeepThePosition)
{
    CRNStringStream stream;
    stream.SetString("abcdef");
    stream.Seek(2);
    // The position 2 carries over to the new text, so reading starts at its third character.
    stream.SetString("uvwxyz");
    EXPECT_EQ(readAll(stream, 64), "wxyz");
    stream.Seek(1);
    // Clear empties the text but leaves the position at 1. Of the "12" written next, only the "2"
    // is therefore read.
    stream.Clear();
    EXPECT_EQ(stream.GetSize(), 0);
    writeText(stream, "12");
    EXPECT_EQ(readAll(stream, 64), "2");
}

TEST(RNStringStreamTest, DestroyDeletesThroughTheInterface)
{
    IRNStream* pStream = new CRNStringStream();
    // The helper takes the concrete class, hence the cast; the object itself stays owned through
    // the interface pointer.
    writeText(*static_cast<CRNStringStream*>(pStream), "text that lives on the heap");
    pStream->Destroy();
}
