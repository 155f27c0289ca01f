// CRNCMScriptExtend: target properties, constants, parameters and instance runs reached from real scripts.
#include "RNFrameworkTestSupport.h"

#include "RNCMScriptExtend.h"
#include "RNModInstanceInfo.h"
#include "RNModuleController.h"
#include "RNModuleInstance.h"
#include "RNProperty.h"
#include "RNScriptException.h"
#include "RNScriptParams.h"
#include "RNTarget.h"

#include <gtest/gtest.h>

namespace
{
// A module instance of "Scripted" (with its child "Child") against a target, and an
// extension for one run of a script of its own.
struct CScene
{
    // The target is created first because the instance is created against it.
    explicit CScene(RNTestApi& fixture) : pController(fixture.Controller())
    {
        pTarget = fixture.api.CreateTarget();
        pInstance = pController->CreateModuleInstance(pTarget, "Scripted", nullptr);
    }
    // Undoes the constructor in reverse order: the instance goes before the target it was created
    // against.
    ~CScene()
    {
        pInstance->Release();
        pTarget->Release(false);
    }
    // Relies on "Scripted" having "Child" as its first child; the pointer belongs to the instance
    // and is of no use after the scene ends.
    CRNModuleInstance* Child() { return pInstance->GetFirstChild(); }

    CRNModuleController* pController;
    CRNTarget* pTarget;
    CRNModuleInstance* pInstance;
};

// Calls a function of the extension directly; answers the script error code it raised, 0
// when it raised none, -1 for another exception.
long callCode(CRNCMScriptExtend& extend, const char* szName, const std::vector<CRNVariant>& arguments,
              CRNVariant* pResult = nullptr, bool* pbHandled = nullptr)
{
    // Every call gets parameters of its own, so nested calls, as in the recursion test, do not
    // disturb each other's arguments or return value.
    CRNScriptParams params;
    for (const CRNVariant& argument : arguments)
        params.AddNew()->Assign(argument);
    // A marker no function is expected to return. A result that reads as empty afterwards was
    // emptied by the function, not merely left alone.
    params.GetReturnValue()->SetInt(99);
    long nCode = 0;
    try
    {
        const bool bHandled = extend.CallFunction(szName, &params, nullptr, nullptr);
        // Reached only when nothing was thrown; after an exception the caller's flag keeps its
        // former value.
        if (pbHandled != nullptr)
            *pbHandled = bHandled;
    }
    catch (ERNException* e)
    {
        // Tells script errors from the other framework exceptions. GetConst with an empty name,
        // for example, raises one of the others and so gives -1.
        ERNScriptException* pScript = dynamic_cast<ERNScriptException*>(e);
        nCode = pScript != nullptr ? pScript->GetErrorCode() : -1;
        // The exception is thrown by pointer, so whoever catches it destroys it, and only after
        // the code has been read.
        e->Destroy();
    }
    // Copied out after an exception too, because the parameters end with this function.
    if (pResult != nullptr)
        pResult->Assign(*params.GetReturnValue());
    return nCode;
}

std::string constOf(RNTestApi& fixture, const char* szName, const char* szModule, const char* szInstance)
{
    CRNString strValue("<none>");
    fixture.Controller()->GetConst(szName, &strValue, szModule, szInstance);
    return strValue.GetBuffer();
}
} // namespace

TEST(RNCMScriptExtendTest, StartAndEndScriptsReachPropertiesConstantsParametersAndChildren)
{
    RNTestApi fixture;
    CScene scene(fixture);
    // Has to be in place before Run: this is the text that must turn up in Device.Name afterwards.
    scene.pInstance->GetParams()->GetParam("name", true)->SetText("printer", RN_ENCODING_UTF8);
    // A script's assignment keeps the type of what it assigns to: the property holds a text.
    scene.pTarget->GetProperties()->FindByPath("Device.Name", false)->SetText("", RN_ENCODING_UTF8);
    // The answer is true only when the parameter fromParent is there and reads "hello". A missing
    // parameter gives false without being created, because the lookup passes false and the null
    // test comes before the read.
    fixture.pB->m_onCall = [](CRNModuleInstance*, CRNModuleParamCollection* pParams) {
        const bool bFromParent = pParams->GetParam("fromParent", false) != nullptr &&
                                 pParams->GetParam("fromParent", false)->AsString() == "hello";
        pParams->GetParam("answer", true)->SetBool(bFromParent);
    };
    // Drops whatever was logged while the scene was built, since the log is compared as a whole
    // below.
    fixture.log.Clear();
    EXPECT_TRUE(scene.pInstance->Run());
    // The order matters as well as the content: the parent's own call is logged first, and the
    // child's call under the name ChildMethod follows it.
    EXPECT_EQ((std::vector<std::string>{"call Scripted Scripted", "call Scripted.Child ChildMethod"}),
              fixture.log.Lines());
    EXPECT_EQ(1, scene.pInstance->GetParams()->GetParam("startSeen", false)->AsInt(0));
    EXPECT_EQ("printer",
              std::string(scene.pTarget->GetProperties()->FindByPath("Device.Name", false)->AsString().GetBuffer()));
    // The method name that CallMethod set stays.
    EXPECT_EQ("ChildMethod", std::string(scene.Child()->GetParams()->GetMethodName()->GetBuffer()));
}

TEST(RNCMScriptExtendTest, VariablesSplitAtTheFirstDotIntoThePropertyPath)
{
    RNTestApi fixture;
    CScene scene(fixture);
    // The extension is built by hand with the instance's own parameters, so the test can look at
    // variables directly and later pass the same object to real scripts.
    CRNCMScriptExtend extend(scene.pController, scene.pInstance, scene.pInstance->GetParams(), scene.pTarget);
    CRNProperty* pName = scene.pTarget->GetProperties()->FindByPath("Device.Name", false);
    // The variable is the property object itself, not a copy, which is why a script can write
    // through it. The cast turns the pointer into the interface type that GetVariable returns, so
    // that the two compare.
    EXPECT_EQ(static_cast<IRNVariantObjectIF*>(pName), extend.GetVariable("Prooerties.Device.Name"));
    // Auto nodes build on the way; what is missing stays missing.
    EXPECT_NE(nullptr, extend.GetVariable("Prooerties.Lazy.A.Leaf"));
    // The part before the first dot must match exactly, letter case included, and a path must
    // follow it. "Prooerties" has no dot, "Prooerties." has an empty path, and "Device.Name" has a
    // valid path but the wrong first part.
    for (const char* szName : {"Prooerties.Device.Missing", "Prooerties", "Prooerties.", "prooerties.Device",
                               "Device.Name", "Other.Device"})
        EXPECT_EQ(nullptr, extend.GetVariable(szName)) << szName;
    // The failed lookup above must not have created the property on its way.
    EXPECT_EQ(nullptr, scene.pTarget->GetProperties()->FindByPath("Device.Missing", false));
    // A find result of 0 means that the description begins with this text; what follows it is left
    // open.
    EXPECT_EQ(0u, std::string(extend.GetDescription().GetBuffer()).find("Properties\n\tDevice=[<Empty>]\n"));

    // Without a target there are no properties and no description.
    CRNCMScriptExtend bare(scene.pController, scene.pInstance, scene.pInstance->GetParams(), nullptr);
    EXPECT_EQ(nullptr, bare.GetVariable("Prooerties.Device.Name"));
    EXPECT_EQ("", std::string(bare.GetDescription().GetBuffer()));

    // A script writes through the variable into the property that module code reads.
    scene.pTarget->GetProperties()->FindByPath("Device.MACAddress", false)->SetText("", RN_ENCODING_UTF8);
    // Both functions are compiled together and run against the same extension. f assigns to a
    // property that exists, g to one that does not.
    CRNScriptCollection scripts;
    ASSERT_TRUE(RNTestCompileScripts(scripts, "int f() { Prooerties.Device.MACAddress = \"00:11\"; return 1; }"
                                              "void g() { Prooerties.Device.Missing = 1; }"));
    EXPECT_TRUE(RNTestRunScript(scripts, "f", &extend));
    EXPECT_EQ("00:11", std::string(scene.pTarget->GetProperties()
                                       ->FindByPath("Device.MACAddress", false)
                                       ->AsString()
                                       .GetBuffer()));
    // GetVariable answers null for the missing property, so the assignment fails the run instead
    // of creating the property.
    EXPECT_FALSE(RNTestRunScript(scripts, "g", &extend));
}

TEST(RNCMScriptExtendTest, FunctionsSplitAtTheLastDotAndCheckTheirArguments)
{
    RNTestApi fixture;
    CScene scene(fixture);
    // Shared by all the calls below, so constants and parameters set by one call are still there
    // for later ones.
    CRNCMScriptExtend extend(scene.pController, scene.pInstance, scene.pInstance->GetParams(), scene.pTarget);
    const CRNVariant name = RNTestText("name");
    const CRNVariant value = RNTestText("value");
    const CRNVariant empty = RNTestText("");
    struct Case
    {
        const char* szFunction;
        std::vector<CRNVariant> arguments;
        long nCode;
    };
    // The argument count is checked before the object is looked up: Nobody.SetParameter with three
    // arguments is a count error, with two a null object error. Scripted.Child.SetParameter splits
    // at its last dot, and "Scripted.Child" as a whole is not the name of a child. SetConst works
    // under the prefix Nobody because constants do not depend on an object.
    const Case cases[] = {
        {"SetConst", {name}, RN_SCRIPT_PARAMS_COUNT_ERROR},
        {"GetConst", {}, RN_SCRIPT_PARAMS_COUNT_ERROR},
        {"SetParameter", {name}, RN_SCRIPT_PARAMS_COUNT_ERROR},
        {"Nobody.SetParameter", {name, value, value}, RN_SCRIPT_PARAMS_COUNT_ERROR},
        {"GetParameter", {}, RN_SCRIPT_PARAMS_COUNT_ERROR},
        {"CallMethod", {}, RN_SCRIPT_PARAMS_COUNT_ERROR},
        {"Nobody.SetParameter", {name, value}, RN_SCRIPT_NULL_OBJECT_ERROR},
        {"Nobody.GetParameter", {name}, RN_SCRIPT_NULL_OBJECT_ERROR},
        {"Nobody.CallMethod", {name}, RN_SCRIPT_NULL_OBJECT_ERROR},
        {"Scripted.Child.SetParameter", {name, value}, RN_SCRIPT_NULL_OBJECT_ERROR},
        {"Nobody.SetConst", {RNTestText("FromNobody"), value}, 0},
        {"GetConst", {empty}, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.nCode, callCode(extend, c.szFunction, c.arguments)) << c.szFunction;
    bool bHandled = true;
    // An unknown function is no error even under an unknown object: the call is just reported as
    // not handled, and nothing is thrown.
    EXPECT_EQ(0, callCode(extend, "Nobody.Foo", {}, nullptr, &bHandled));
    EXPECT_FALSE(bHandled);
    // Function names are matched with their letter case, so "setconst" is not SetConst and sets
    // nothing.
    EXPECT_EQ(0, callCode(extend, "setconst", {name, value}, nullptr, &bHandled));
    EXPECT_FALSE(bHandled);
    // Set by the Nobody.SetConst entry of the table above, so this check depends on the loop
    // having run.
    EXPECT_EQ("value", constOf(fixture, "FromNobody", nullptr, nullptr));

    // SetConst: instance before module, the fifth argument ignored, numbers as text.
    EXPECT_EQ(0, callCode(extend, "SetConst", {RNTestText("K"), RNTestInt(5), empty, RNTestText("M"), value}));
    // The empty third argument stands for no instance, so the constant is kept under module M, and
    // the number 5 comes back as text.
    EXPECT_EQ("5", constOf(fixture, "K", "M", nullptr));
    EXPECT_EQ(0, callCode(extend, "SetConst", {RNTestText("J"), value, RNTestText("I"), RNTestText("M")}));
    EXPECT_EQ("value", constOf(fixture, "J", nullptr, "I"));
    EXPECT_EQ("<none>", constOf(fixture, "J", "M", nullptr));
    CRNVariant result;
    EXPECT_EQ(0, callCode(extend, "GetConst", {RNTestText("Greeting")}, &result));
    EXPECT_EQ("hello", std::string(result.AsString().GetBuffer()));
    // The second argument narrows the lookup: the same name gives "hello" without it and "module"
    // with it.
    EXPECT_EQ(0, callCode(extend, "GetConst", {RNTestText("Greeting"), RNTestText("Probe")}, &result));
    EXPECT_EQ("module", std::string(result.AsString().GetBuffer()));
    EXPECT_EQ(0, callCode(extend, "GetConst", {RNTestText("Nowhere")}, &result));
    // A missing constant gives a text of length zero rather than an empty variant. The type is
    // checked because both read as "" through AsString.
    EXPECT_EQ(RN_VARIANT_STRING, result.GetType());
    EXPECT_EQ("", std::string(result.AsString().GetBuffer()));

    // Parameters of the calling instance or of its child; a missing one reads as empty
    // and is not created, a set one is created under the plain name.
    const int nCount = scene.Child()->GetParams()->GetCount();
    EXPECT_EQ(0, callCode(extend, "Child.GetParameter", {RNTestText("nothing")}, &result));
    // The marker 99 is gone, so the function wrote the empty result itself.
    EXPECT_TRUE(result.IsEmpty());
    EXPECT_EQ(nCount, scene.Child()->GetParams()->GetCount());
    EXPECT_EQ(0, callCode(extend, "Child.SetParameter", {RNTestText("p"), RNTestInt(7)}, &result));
    // Setting a parameter also empties the return value, so the marker must not survive here
    // either.
    EXPECT_TRUE(result.IsEmpty());
    EXPECT_EQ(7, scene.Child()->GetParams()->GetParam("p", false)->AsInt(0));
    EXPECT_EQ(0, callCode(extend, "Child.GetParameter", {RNTestText("p")}, &result));
    EXPECT_EQ(7, result.AsInt(0));
}

TEST(RNCMScriptExtendTest, ParametersKeepValuesNotReferences)
{
    RNTestApi fixture;
    CScene scene(fixture);
    CRNCMScriptExtend extend(scene.pController, scene.pInstance, scene.pInstance->GetParams(), scene.pTarget);
    scene.pTarget->GetProperties()->FindByPath("Device.Name", false)->SetText("dev", RN_ENCODING_UTF8);
    CRNScriptCollection scripts;
    // n changes after its SetParameter call. A parameter that kept a reference to the variable
    // would read 13 after the run, one that kept the value reads 12.
    ASSERT_TRUE(RNTestCompileScripts(scripts, "void f() { int n; n = 12; SetParameter(\"local\", n); n = 13;"
                                              " SetParameter(\"property\", Prooerties.Device.Name); }"));
    ASSERT_TRUE(RNTestRunScript(scripts, "f", &extend));
    CRNModuleParamCollection* pParams = scene.pInstance->GetParams();
    EXPECT_EQ(12, pParams->GetParam("local", false)->AsInt(0));
    // The parameter holds the text taken from the property, not the property object.
    EXPECT_EQ(RN_VARIANT_STRING, pParams->GetParam("property", false)->GetType());
    // The property changes only after the script has ended, and the parameter must still read
    // "dev".
    scene.pTarget->GetProperties()->FindByPath("Device.Name", false)->SetText("changed", RN_ENCODING_UTF8);
    EXPECT_EQ("dev", std::string(pParams->GetParam("property", false)->AsString().GetBuffer()));
}

TEST(RNCMScriptExtendTest, CallMethodOnItsOwnInstanceNestsOnlySoDeep)
{
    RNTestApi fixture;
    // Created without a target, which running the instance's scripts does not need.
    CRNModuleInstance* pInstance = fixture.Controller()->CreateModuleInstance(nullptr, "Recursive", nullptr);
    fixture.log.Clear();
    // Each level's start script runs the instance again; the deepest call is refused and
    // the levels above it end normally.
    pInstance->Run();
    // The outer Run makes one call without CallMethod and each permitted level of CallMethod adds
    // one, so a bound of n gives n + 1 lines. The refused call logs nothing.
    EXPECT_EQ(static_cast<size_t>(CRNCMScriptExtend::kMaxCallMethodDepth + 1), fixture.log.Lines().size());
    EXPECT_EQ("call Recursive again", fixture.log.Lines().back());

    pInstance->Release();

    // A module that calls back into its own instance is stopped by the same bound.
    pInstance = fixture.Controller()->CreateModuleInstance(nullptr, "Plain", nullptr);
    // One extension serves every level of the recursion below. The nesting is therefore counted
    // across calls that are still running, not for each parameter set.
    CRNCMScriptExtend extend(fixture.Controller(), pInstance, pInstance->GetParams(), nullptr);
    long nDeepest = 0;
    // Each module call makes another CallMethod on the same instance, which calls the module
    // again. The level whose call is refused gets the error code from callCode, which has already
    // caught the exception, so the levels above return 0. Only nonzero codes are stored; otherwise
    // those zeros would overwrite the one being looked for.
    fixture.pA->m_onCall = [&](CRNModuleInstance*, CRNModuleParamCollection*) {
        const long nCode = callCode(extend, "CallMethod", {RNTestText("deeper")});
        if (nCode != 0)
            nDeepest = nCode;
    };
    // Starts the recursion from outside the module. Its own result says nothing about the refusal,
    // which happens at the deepest level and is kept in nDeepest.
    callCode(extend, "CallMethod", {RNTestText("deeper")});
    EXPECT_EQ(RN_SCRIPT_CALL_DEPTH_ERROR, nDeepest);
    pInstance->Release();
}
