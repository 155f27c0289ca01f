// TRNThreadLocal: one object of a type for each thread that asks for it, made on first use and destroyed when its thread ends.
#pragma once

#ifdef _WIN32
// The Windows runtime frees a thread's thread_local storage before it runs the destructors
// of its thread_local objects, which then work on freed memory. There the object lives on
// the heap instead, and a fiber-local slot, whose callback runs at the thread's end, owns it.
typedef void (*RN_THREAD_LOCAL_DELETE)(void* pObject);
// A slot that deletes what a thread stored in it when the thread ends; ~0ul when none can
// be had.
unsigned long RNThreadLocalSlotAlloc();
// Hands pObject to the calling thread's slot, to be deleted with pfnDelete; false when the
// slot cannot take it.
bool RNThreadLocalSlotSet(unsigned long nSlot, void* pObject, RN_THREAD_LOCAL_DELETE pfnDelete);
#endif

// One T per thread and per T; T needs a default constructor. On Windows a thread whose
// slot cannot take its object keeps the object until the process ends.
template <class T>
class TRNThreadLocal
{
public:
    T& Get()
    {
#ifdef _WIN32
        static const unsigned long s_nSlot = RNThreadLocalSlotAlloc();
        static thread_local T* t_pObject = nullptr;
        if (t_pObject == nullptr)
        {
            t_pObject = new T();
            RNThreadLocalSlotSet(s_nSlot, t_pObject, &destroy);
        }
        return *t_pObject;
#else
        static thread_local T t_object;
        return t_object;
#endif
    }

private:
#ifdef _WIN32
    static void destroy(void* pObject) { delete static_cast<T*>(pObject); }
#endif
};
