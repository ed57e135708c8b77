package hqtest;

import java.util.ArrayList;
import java.util.List;

/** What the host classes were asked, in order, as the VM saw it. */
public final class HostCalls {
    private static final List<String[]> calls = new ArrayList<>();
    private static String failingMethod = "";
    private static String lastThread = "";

    private HostCalls() {}

    /**
     * Records a call of the method that calls this one: its class path, name and descriptor as the VM
     * resolved them, then each argument as its type letter and value ("I:9", "Z:true", "F:1.5", "S:text").
     * Throws when that method was chosen to fail.
     */
    public static synchronized void record(Object... args) {
        StackWalker.StackFrame caller = StackWalker.getInstance(StackWalker.Option.RETAIN_CLASS_REFERENCE)
                .walk(frames -> frames.skip(1).findFirst()).get();
        String[] entry = new String[3 + args.length];
        entry[0] = caller.getDeclaringClass().getName().replace('.', '/');
        entry[1] = caller.getMethodName();
        entry[2] = caller.getDescriptor();
        for (int i = 0; i < args.length; ++i) {
            Object a = args[i];
            String type = a instanceof Integer ? "I" : a instanceof Boolean ? "Z" : a instanceof Float ? "F" : "S";
            entry[3 + i] = type + ":" + a;
        }
        calls.add(entry);
        lastThread = Thread.currentThread().getName();
        if (caller.getMethodName().equals(failingMethod)) {
            throw new IllegalStateException("failing on purpose: " + failingMethod);
        }
    }

    /** Every call since the last take, oldest first; forgets them. */
    public static synchronized String[][] take() {
        String[][] out = calls.toArray(new String[0][]);
        calls.clear();
        return out;
    }

    /** Makes every later call of the method named `name` throw after it is recorded ("" for none). */
    public static synchronized void failIn(String name) {
        failingMethod = name;
    }

    /** The name of the thread that made the last call. */
    public static synchronized String lastThread() {
        return lastThread;
    }

    /** Whether a live thread has this name. */
    public static boolean threadAlive(String name) {
        for (Thread t : Thread.getAllStackTraces().keySet()) {
            if (t.getName().equals(name)) {
                return true;
            }
        }
        return false;
    }
}
