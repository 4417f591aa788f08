#pragma once
// Changes that scripts ask while an update walks what they would change (a
// page's items, the menu's active page): kept while the walk runs and
// carried out, in the order asked, once it has returned.
#include <functional>
#include <utility>
#include <vector>

class CDeferredChanges
{
public:
    // While a walk runs, keeps the change and answers true; otherwise false
    // (the caller carries it out at once).
    bool Defer(std::function<void()> change)
    {
        if (!m_Walking)
            return false;
        m_Changes.push_back(std::move(change));
        return true;
    }
    // Runs `walk`, then the changes asked meanwhile; a change may ask for
    // more, which run after it.
    template <typename F>
    void Walk(F walk)
    {
        m_Walking = true;
        walk();
        m_Walking = false;
        while (!m_Changes.empty())
        {
            std::vector<std::function<void()>> changes;
            changes.swap(m_Changes);
            for (auto& change : changes)
                change();
        }
    }
    bool IsWalking() const { return m_Walking; }
    void Clear() { m_Changes.clear(); }

private:
    bool m_Walking = false;
    std::vector<std::function<void()>> m_Changes;
};
