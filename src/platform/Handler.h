#pragma once
// Handler objects: small polymorphic callables with Clone and Invoke, one base
// per argument type. Holders have value semantics: assigning deletes the held
// handler and stores a clone of the new one (null stays null).
#include <new>

template <typename Arg> class CHandler
{
public:
    virtual ~CHandler() = default;
    // A new heap copy of the same concrete handler; null when memory is short.
    virtual CHandler* Clone() const = 0;
    virtual void Invoke(Arg argument) = 0;
};

template <typename Arg> class CFunctionHandler final : public CHandler<Arg>
{
public:
    using Function = void (*)(Arg);
    explicit CFunctionHandler(Function function) : m_Function(function) {}
    CHandler<Arg>* Clone() const override { return new (std::nothrow) CFunctionHandler(*this); }
    void Invoke(Arg argument) override
    {
        if (m_Function)
            m_Function(argument);
    }

private:
    Function m_Function;
};

template <typename Arg> class CHandlerHolder
{
public:
    CHandlerHolder() = default;
    CHandlerHolder(const CHandlerHolder& other) : m_Handler(other.m_Handler ? other.m_Handler->Clone() : nullptr) {}
    ~CHandlerHolder() { delete m_Handler; }

    CHandlerHolder& operator=(const CHandlerHolder& other)
    {
        if (this != &other)
            Assign(other.m_Handler);
        return *this;
    }
    CHandlerHolder& operator=(const CHandler<Arg>& handler)
    {
        if (&handler != m_Handler)
            Assign(&handler);
        return *this;
    }
    CHandlerHolder& operator=(const CHandler<Arg>* handler)
    {
        if (handler != m_Handler)
            Assign(handler);
        return *this;
    }

    CHandler<Arg>* Get() const { return m_Handler; }
    explicit operator bool() const { return m_Handler != nullptr; }

    // Invokes the held handler, if any.
    void Invoke(Arg argument) const
    {
        if (m_Handler)
            m_Handler->Invoke(argument);
    }

private:
    void Assign(const CHandler<Arg>* handler)
    {
        CHandler<Arg>* clone = handler ? handler->Clone() : nullptr;
        delete m_Handler;
        m_Handler = clone;
    }

    CHandler<Arg>* m_Handler = nullptr;
};
