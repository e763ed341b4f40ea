#pragma once
// The sandbox around QJSEngine, run after the bounds (JsBounds.h): scripts never see a QObject.
// Every object reaches them as a Proxy over a handle, and the one gateway that resolves handles
// stays inside a closure, so QObject's own members (deleteLater, parent, ...) are out of reach.

namespace questral::script {

inline constexpr const char* kJsPrelude = R"JS(
(function (gw, global) {
    var ids = new WeakMap();
    var proxies = {};
    function wrap(v) {
        if (v !== null && typeof v === 'object') {
            if (Array.isArray(v)) return v.map(wrap);
            if (v.__h !== undefined) return proxy(v.__h);
        }
        return v;
    }
    function unwrap(v) {
        if (v !== null && (typeof v === 'object' || typeof v === 'function')) {
            if (ids.has(v)) return { __h: ids.get(v) };
            if (Array.isArray(v)) return v.map(unwrap);
        }
        return v;
    }
    function args(list) { return Array.prototype.map.call(list, unwrap); }
    // A host object is an "object" to typeof; only one whose default member is a method (a
    // collection's Item) can also be called, as Controls(0).
    function proxy(id) {
        if (proxies[id]) return proxies[id];
        var byDefault = gw.defaultKind(id);
        var p = new Proxy(byDefault === 'method' ? function () {} : {}, {
            get: function (t, name) {
                if (typeof name !== 'string') return undefined;
                // Where a value is needed, the object stands for its default member.
                if (name === 'valueOf')
                    return function () { return byDefault ? wrap(gw.callDefault(id, [])) : p; };
                if (name === 'toString')
                    return function () {
                        return byDefault ? String(wrap(gw.callDefault(id, []))) : '[object]';
                    };
                // Probes of the language itself are not members a script asked for.
                if (name === 'then' || name === 'toJSON') return undefined;
                var kind = gw.kind(id, name);
                if (kind === 'method')
                    return function () { return wrap(gw.call(id, name, args(arguments))); };
                if (kind === '') throw noMember(name);
                return wrap(gw.get(id, name));
            },
            set: function (t, name, value) { gw.set(id, String(name), unwrap(value)); return true; },
            has: function (t, name) { return gw.kind(id, String(name)) !== ''; },
            apply: function (t, self, list) { return wrap(gw.callDefault(id, args(list))); },
            defineProperty: function () { return false; },
            deleteProperty: function () { return false; },
            getPrototypeOf: function () { return null; },
            setPrototypeOf: function () { return false; }
        });
        ids.set(p, id);
        proxies[id] = p;
        return p;
    }

    // What JScript gave scripts beyond the standard: an error's number and description, the
    // engine's name and version, and Enumerator over collections.
    var codes = { ReferenceError: 5009, TypeError: 438, RangeError: 5029, SyntaxError: 1002,
                  URIError: 5022 };
    function own(self, name, value) {
        Object.defineProperty(self, name, { value: value, writable: true, configurable: true });
    }
    Object.defineProperty(Error.prototype, 'description', {
        get: function () { return this.message; },
        set: function (v) { this.message = v; }
    });
    Object.defineProperty(Error.prototype, 'number', {
        get: function () { var c = codes[this.name]; return c ? (0x800A0000 | c) : 0; },
        set: function (v) { own(this, 'number', v); }
    });
    function fixed(value) { return function () { return value; }; }
    // Raised in script, not by the host: thrown from inside a call expression, an error the
    // host sets would reach the script only as part of another error's message.
    function noMember(name) {
        var e = new TypeError("Object doesn't support this property or method: '" + name + "'");
        own(e, 'number', 0x800A0000 | 438);
        return e;
    }
    own(global, 'ScriptEngine', fixed('JScript'));
    own(global, 'ScriptEngineMajorVersion', fixed(5));
    own(global, 'ScriptEngineMinorVersion', fixed(8));
    own(global, 'ScriptEngineBuildVersion', fixed(16384));
    own(global, 'Enumerator', function Enumerator(c) {
        var list = c === undefined || c === null ? []
                 : ids.has(c) ? wrap(gw.items(ids.get(c)))
                 : Array.prototype.slice.call(c);
        var i = 0;
        this.atEnd = function () { return i >= list.length; };
        this.moveNext = function () { if (i < list.length) i++; };
        this.moveFirst = function () { i = 0; };
        this.item = function () { return i < list.length ? list[i] : undefined; };
    });
    return proxy;
})
)JS";

}  // namespace questral::script
