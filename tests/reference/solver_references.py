#!/usr/bin/env python3
"""Reference values for the solver kernel tests, computed once with mpmath at
50 significant digits from the float32-rounded test matrices.  The printed
literals are pasted into src/solvers/*_test.cc; rerun to review them."""
import struct
import mpmath as mp

mp.mp.dps = 50

def f32(x):
    return struct.unpack('f', struct.pack('f', float(x)))[0]

def mat(rows):
    return mp.matrix([[mp.mpf(f32(v)) for v in r] for r in rows])

def show(name, m):
    print(f"// {name}")
    rows, cols = m.rows, m.cols
    vals = []
    for j in range(cols):            # column-major, as the kernels store them
        for i in range(rows):
            vals.append(mp.nstr(m[i, j], 12, min_fixed=-30, max_fixed=30))
    print("{" + ", ".join(vals) + "}")

W = mat([[4, -2, 1, 3], [3, 6, -4, 2], [2, 1, 8, -5], [-1, 3, 2, 7]])
B2 = mat([[1, 5], [2, -1], [3, 0.5], [4, 2]])
show("W inverse", W ** -1)
show("W det", mp.matrix([[mp.det(W)]]))
show("W \\ B2", mp.lu_solve(W, B2[:, 0]).T.T)
show("W \\ B2 col2", mp.lu_solve(W, B2[:, 1]))

S = mat([[10, 2, 3, 1], [2, 8, 1, 2], [3, 1, 9, 4], [1, 2, 4, 7]])
U = mp.cholesky(S).T   # upper factor, U'U = S
show("S upper Cholesky factor", U)
show("S \\ (1,2,3,4)", mp.lu_solve(S, mat([[1], [2], [3], [4]])))
ev, Q = mp.eigsy(S)
show("S eigenvalues (ascending)", ev)

Ind = mat([[1, 2, 3], [2, -4, 5], [3, 5, 0]])
show("Ind \\ (1,-1,2)", mp.lu_solve(Ind, mat([[1], [-1], [2]])))
ev, Q = mp.eigsy(Ind)
show("Ind eigenvalues (ascending)", ev)
show("Ind det", mp.matrix([[mp.det(Ind)]]))

def pinv(A):
    U, Sg, V = mp.svd_r(A)
    tol = mp.mpf(10) ** -30
    r = sum(1 for s in Sg if s > tol)
    P = mp.zeros(A.cols, A.rows)
    for k in range(r):
        P += (V[k, :].T * U[:, k].T) / Sg[k]
    return P

# Rank 2: column 3 = column 1 + column 2.
R = mat([[1, 2, 3], [2, 1, 3], [0, 1, 1], [1, 0, 1], [3, 1, 4]])
bR = mat([[1, 2], [0, 1], [2, -1], [1, 0], [-1, 3]])
show("R pseudo-inverse * bR (min-length LS)", pinv(R) * bR)
# Full column rank overdetermined.
O = mat([[1, 1, 0], [1, 2, 1], [1, 3, 4], [1, 4, 9], [1, 5, 16]])
bO = mat([[2], [3], [7], [8], [15]])
show("O least squares", pinv(O) * bO)
# Underdetermined, full row rank.
Un = mat([[1, 2, 3, 4], [2, 0, 1, -1]])
bU = mat([[10], [3]])
show("Un min-norm", pinv(Un) * bU)

T = mat([[4, 1, -2, 2], [1, 2, 0, 1], [-2, 0, 3, -2], [2, 1, -2, -1]])
ev, Q = mp.eigsy(T)
show("T eigenvalues (ascending)", ev)
