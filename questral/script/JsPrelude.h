/*
 * Holds the sandbox prelude as JavaScript source in one raw string constant. Evaluating the string
 * yields a function rather than running it: the host calls it with the gateway, the global object
 * and an `originals` object whose `proxy` builds the fallback Proxy, and keeps the returned
 * objectFor, which turns a handle into its script object. Script objects are cached per handle in
 * `made` and shapes per shape number in `shapes`, so a handle always yields the same object. The
 * prelude should run once per engine, since its Error.prototype accessors are defined
 * non-configurable and redefining them would throw.
 */
#pragma once
// The sandbox around QJSEngine, run after the bounds (JsBounds.h): scripts never see a QObject.
// Every object reaches them as a script object over a handle, and the one gateway that resolves
// handles stays inside a closure, so QObject's own members (deleteLater, parent, ...) are out of
// reach.
//
// A host object's properties are accessors on a shape made once per class: a read or a write
// names the handle and the property's slot in the gateway's `at` and reads or writes its
// `value`. Everything else (methods,
// names in another case, a window's controls by name, unknown names) reaches a Proxy at the end
// of the prototype chain, which asks the gateway by name.

namespace questral::script {

// A fast accessor packs handle and slot into the one number it writes to `gw.at`: handle 3, slot 5
// gives 3 * 1048576 + 5 = 3145733, so a slot must stay below 1048576, and a negative slot makes
// the member go through the gateway by name instead. Error numbers are built with `|`, which in
// JavaScript yields a signed 32-bit value: 0x800A0000 | 438 is -2146827850, and 0x800A0000 | 28 is
// -2146828260.
inline constexpr const char* kJsPrelude = R"JS(
(function (gw, global, originals) {
    'use strict';
    // A style may replace any built-in, and the host makes its objects outside the style's
    // calls: what the prelude uses is taken now, its maps hold their own methods, and its
    // lookups and descriptors have no prototype a style could give members to.
    var O = Object, create = O.create, defineProperty = O.defineProperty, freeze = O.freeze,
        keysOf = O.keys, setPrototypeOf = O.setPrototypeOf,
        preventExtensions = O.preventExtensions, isArray = Array.isArray, StringType = String,
        TypeErrorType = TypeError, RangeErrorType = RangeError, A = Array.prototype,
        invoke = Function.prototype.call.bind(Function.prototype.call);
    function map() {
        var m = new WeakMap(), W = WeakMap.prototype;
        ['get', 'set', 'has'].forEach(function (name) {
            defineProperty(m, name, { value: W[name] });
        });
        return m;
    }
    function plain(fields) { return setPrototypeOf(fields, null); }
    var ids = map(), made = create(null), shapes = create(null);
    var slots = 1048576;  // JsGateway::kSlots
    function wrap(v) {
        if (v !== null && typeof v === 'object') {
            if (isArray(v)) return invoke(A.map, v, wrap);
            if (v.__h !== undefined) return objectFor(v.__h);
        }
        return v;
    }
    function unwrap(v) {
        if (v !== null && (typeof v === 'object' || typeof v === 'function')) {
            if (ids.has(v)) return { __h: ids.get(v) };
            if (isArray(v)) return invoke(A.map, v, unwrap);
            shallow(v);
        }
        return v;
    }
    // The engine turns what a script hands the host into native values by recursion: an object
    // nested deeper than this (or holding itself) is refused first.
    var maxNesting = 64;
    function shallow(v) {
        var pending = [v], depths = [1], n = 1;
        while (n) {
            var o = pending[--n], depth = depths[n], keys = keysOf(o);
            for (var i = 0; i < keys.length; i++) {
                var member = o[keys[i]];
                if (member === null || typeof member !== 'object') continue;
                if (depth >= maxNesting) {
                    var e = new RangeErrorType('Out of stack space');
                    own(e, 'number', 0x800A0000 | 28);
                    throw e;
                }
                pending[n] = member;
                depths[n++] = depth + 1;
            }
        }
    }
    function args(list) { return invoke(A.map, list, unwrap); }
    // Raised in script, not by the host: thrown from inside a call expression, an error the
    // host sets would reach the script only as part of another error's message.
    function noMember(name) {
        var e = new TypeErrorType("Object doesn't support this property or method: '" + name + "'");
        own(e, 'number', 0x800A0000 | 438);
        return e;
    }
    function own(self, name, value) {
        defineProperty(self, name, plain({ value: value, writable: true, configurable: true }));
    }
    function idOf(self, name) {
        var id = ids.get(self);
        if (id === undefined) throw noMember(name);
        return id;
    }

    // What every host object has: a value where one is needed (its default member), and the
    // gateway asked by name for anything its shape does not hold.
    var fallback = originals.proxy(freeze(create(null)), {
        get: function (t, name, self) {
            // Probes of the language itself are not members a script asked for.
            if (typeof name !== 'string' || name === 'then' || name === 'toJSON') return undefined;
            var id = idOf(self, name), kind = gw.kind(id, name);
            if (kind === 'method') return method(id, name);
            if (kind === '') throw noMember(name);
            return wrap(gw.get(id, name));
        },
        set: function (t, name, value, self) {
            gw.set(idOf(self, StringType(name)), StringType(name), unwrap(value));
            return true;
        },
        has: function (t, name) { return false; },
        defineProperty: function () { return false; },
        deleteProperty: function () { return false; }
    });
    var defaults = map();
    var base = create(fallback, {
        valueOf: { value: function () {
            return defaults.get(this) ? wrap(gw.callDefault(idOf(this, 'valueOf'), [])) : this;
        } },
        toString: { value: function () {
            return defaults.get(this) ? StringType(wrap(gw.callDefault(idOf(this, 'toString'), [])))
                                      : '[object]';
        } }
    });
    freeze(base);

    // The shape of a class: its properties as accessors, each reaching the gateway by slot, and
    // its methods, each read as a function that calls it on the object it was read from.
    function method(id, name) {
        return function () { return wrap(gw.call(id, name, args(arguments))); };
    }
    function accessor(name, slot, holdsObjects) {
        if (slot < 0) {
            return plain({
                get: function () { return method(idOf(this, name), name); },
                set: function (v) { gw.set(idOf(this, name), name, unwrap(v)); },
                enumerable: false, configurable: false
            });
        }
        // The hottest path of all: the handle is looked up in place.
        return plain({
            get: holdsObjects ? function () {
                var id = ids.get(this);
                if (id === undefined) throw noMember(name);
                gw.at = id * slots + slot;
                return wrap(gw.value);
            } : function () {
                var id = ids.get(this);
                if (id === undefined) throw noMember(name);
                gw.at = id * slots + slot;
                return gw.value;
            },
            set: holdsObjects ? function (v) {
                var id = ids.get(this);
                if (id === undefined) throw noMember(name);
                gw.at = id * slots + slot;
                gw.value = unwrap(v);
            } : function (v) {
                var id = ids.get(this);
                if (id === undefined) throw noMember(name);
                gw.at = id * slots + slot;
                gw.value = v !== null && typeof v === 'object' ? unwrap(v) : v;
            },
            enumerable: false, configurable: false
        });
    }
    // A member the object resolves at run time (a window's control by name): its own accessor,
    // so that "in" and "with" find it.
    function dynamic(id, name) {
        return plain({
            get: function () { return wrap(gw.get(id, name)); },
            set: function (v) { gw.set(id, name, unwrap(v)); },
            enumerable: false, configurable: false
        });
    }
    function shapeOf(id) {
        var number = gw.shapeOf(id);
        if (shapes[number]) return shapes[number];
        var shape = create(base), members = gw.shapeMembers(number);
        for (var i = 0; i < members.length; i++)
            defineProperty(shape, members[i][0],
                             accessor(members[i][0], members[i][1], members[i][2]));
        return shapes[number] = freeze(shape);
    }
    // A host object is an "object" to typeof; only one whose default member is a method (a
    // collection's Item) can also be called, as Controls(0).
    function objectFor(id) {
        if (made[id]) return made[id];
        var byDefault = gw.defaultKind(id), self;
        if (byDefault === 'method') {
            self = (...list) => wrap(gw.callDefault(id, args(list)));
            delete self.name;
            delete self.length;
            setPrototypeOf(self, shapeOf(id));
        } else {
            self = create(shapeOf(id));
        }
        var names = gw.dynamicNames(id);
        for (var i = 0; i < names.length; i++)
            defineProperty(self, names[i], dynamic(id, names[i]));
        ids.set(self, id);
        defaults.set(self, byDefault !== '');
        preventExtensions(self);
        return made[id] = self;
    }

    // What JScript gave scripts beyond the standard: an error's number and description, the
    // engine's name and version, and Enumerator over collections.
    var codes = plain({ ReferenceError: 5009, TypeError: 438, RangeError: 5029,
                        SyntaxError: 1002, URIError: 5022 });
    defineProperty(Error.prototype, 'description', {
        get: function () { return this.message; },
        set: function (v) { this.message = v; }
    });
    defineProperty(Error.prototype, 'number', {
        get: function () {
            // The engine's own "Maximum call stack size exceeded" is JScript's out of stack space.
            var deep = this.name === 'RangeError' && /call stack/.test(this.message);
            var c = deep ? 28 : codes[this.name];
            return c ? (0x800A0000 | c) : 0;
        },
        set: function (v) { own(this, 'number', v); }
    });
    function fixed(value) { return function () { return value; }; }
    own(global, 'ScriptEngine', fixed('JScript'));
    own(global, 'ScriptEngineMajorVersion', fixed(5));
    own(global, 'ScriptEngineMinorVersion', fixed(8));
    own(global, 'ScriptEngineBuildVersion', fixed(16384));
    own(global, 'Enumerator', function Enumerator(c) {
        var list = c === undefined || c === null ? []
                 : ids.has(c) ? wrap(gw.items(ids.get(c)))
                 : invoke(A.slice, c);
        var i = 0;
        this.atEnd = function () { return i >= list.length; };
        this.moveNext = function () { if (i < list.length) i++; };
        this.moveFirst = function () { i = 0; };
        this.item = function () { return i < list.length ? list[i] : undefined; };
    });
    return objectFor;
})
)JS";

}  // namespace questral::script
